"""The script reference check over small sources laid out in the test."""
import os
import runpy
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The script is loaded by path, as the build runs it.
findings = types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, "..", "check_script_references.py"), run_name="check_script_references")).findings


def found(text):
    return list(findings("Managed/Game/X.cpp", text))


class ScriptReferenceCheckTest(unittest.TestCase):
    def test_a_class_outside_the_game_namespace_is_found(self):
        outside = "namespace Other\n{\nclass A : public MonoBehaviour\n{\n    VX_CLASS(A, MonoBehaviour, \"\", \"A\", kGameImage, 0)\n};\n} // namespace Other\n"
        self.assertEqual(len(found(outside)), 1)
        self.assertIn("outside a checked namespace", found(outside)[0])
        self.assertEqual(found(outside.replace("Other", "Brellix::Game")), [])
        # A namespace alias is no enclosing namespace.
        aliased = "namespace Brellix::Game\n{\nnamespace FieldAttr = vexrt::FieldAttr;\nstruct S\n{\n    VX_STRUCT(S, \"\", \"S\", kGameImage, 0)\n};\n}\n"
        self.assertEqual(found(aliased), [])
        # A kit's namespace that opts in is checked as the game's is.
        opting = "namespace Other\n{\ninline constexpr bool kVxCheckedReferences = true;\n}\n" + outside
        self.assertEqual(found(opting), [])
        self.assertEqual(list(findings("Managed/Packages/Tween/Tween.h", outside, {"Brellix", "Other"})), [])

    def test_raw_element_dereferences_are_found_and_checked_ones_pass(self):
        cases = [
            ("    parts->Elements()[i]->set_enabled(false);", 1),
            ("    parts->Elements()[ Index(i) ] ->Play();", 1),
            ("    ElementOf(parts, i)->set_enabled(false);", 0),
            ("    vexrt::Ref(parts->Elements()[0])->Play();", 0),
            ("    parts->Elements()[i] = made;", 0),
            ("    launchers->get_Item(i)->Fire();", 1),
            ("    Place(options->get_Item(std::clamp(value, 0, Count(all) - 1)) ->get_transform());", 1),
            ("    vexrt::Ref(launchers->get_Item(i))->Fire();", 0),
            ("    Alive(launchers->get_Item(i))->Fire();", 0),
            ("    const float y = verts->get_Item(0).position.y + offset.get_Item(axis);", 0),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(len(found("void F()\n{\n" + line + "\n}\n")), expected)

    def test_a_checked_reference_copied_raw_and_dereferenced_is_found(self):
        cases = [
            ("Transform* t = member->pooledTransform;\n    t->Play();", 1),
            ("Store* s = Store::Instance;\n    s->Save();", 1),
            ("GameObject* bar = ElementOf(bars, next);\n    bar->SetActive(true);", 1),
            ("TrackClip* clip = list->Elements()[i];\n    clip->get_asset();", 1),
            ("vexrt::Ref clip = list->Elements()[i];\n    clip->get_asset();", 0),
            ("auto t = member->pooledTransform;\n    t->Play();", 0),
            ("Transform* t = Alive(member->pooledTransform);\n    t->Play();", 0),
            ("Transform* t = member->pooledTransform;\n    Use(t);", 0),
            ("Transform* t = TransformOf(this);\n    t->Play();", 0),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(len(found("void F()\n{\n    " + body + "\n}\n")), expected)

    def test_a_list_element_held_raw_and_dereferenced_is_found(self):
        # A list hands its elements out raw, so `auto` keeps them raw too.
        cases = [
            ("Tween* tween = list->get_Item(i);\n    if (tween)\n        tween->Kill();", 1),
            ("auto tween = list->get_Item(i);\n    tween->Kill();", 1),
            ("DropdownOption* option = get_options()->get_Item(i);\n    option->get_text();", 1),
            ("for (Text* text : *texts)\n        text->FontTextureChanged();", 1),
            ("for (auto* text : *texts) text->FontTextureChanged();", 1),
            ("vexrt::Ref<Tween> tween = list->get_Item(i);\n    tween->Kill();", 0),
            ("auto tween = vexrt::Ref(list->get_Item(i));\n    tween->Kill();", 0),
            ("Tween* tween = NotNull(list->get_Item(i));\n    tween->Kill();", 0),
            ("Tween* tween = list->get_Item(i);\n    Kill(tween);", 0),
            ("for (vexrt::Ref<Text> text : *texts)\n        text->FontTextureChanged();", 0),
            ("for (Text* text : *texts)\n        Rebuild(text);", 0),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(len(found("void F()\n{\n    " + body + "\n}\n")), expected)

    def test_a_raw_element_or_local_spread_over_lines_is_found(self):
        cases = [
            ("parts->Elements()[i]\n        ->set_enabled(false);", 1),
            ("launchers->get_Item(\n        i)->Fire();", 1),
            ("Tween* tween =\n        list->get_Item(i);\n    tween->Kill();", 1),
            ("Transform* t = member\n        ->pooledTransform;\n    t->Play();", 1),
            ("Use(parts->Elements()[i],\n        other)->Play();", 0),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(len(found("void F()\n{\n    " + body + "\n}\n")), expected)
        # The finding names the statement's first line.
        self.assertIn("X.cpp:3:", found("void F()\n{\n    launchers->get_Item(\n        i)->Fire();\n}\n")[0])

    def test_a_local_held_raw_by_an_if_is_found_unless_the_condition_tests_it(self):
        cases = [
            ("if (Tween* tween = list->get_Item(i); tween->playing)\n        tween->Kill();", 1),
            ("if (auto* t = member->pooledTransform; ready)\n        t->Play();", 1),
            ("if (Tween* tween = list->get_Item(i); Live(tween))\n        tween->Kill();", 0),
            ("if (Tween* tween = list->get_Item(i); tween && tween->playing)\n        tween->Kill();", 0),
            ("if (Tween* tween = list->get_Item(i))\n        tween->Kill();", 0),
            ("if (vexrt::Ref<Tween> tween = list->get_Item(i); tween->playing)\n        tween->Kill();", 0),
            ("if (auto* child = As<Track>(list->get_Item(i)); ready)\n        child->Compile();", 0),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(len(found("void F()\n{\n    " + body + "\n}\n")), expected)

    def test_a_raw_parameter_of_a_managed_class_dereferenced_untested_is_found(self):
        managed = {"Collider2D", "Tween", "Colliders"}
        cases = [
            ("void Hit(Collider2D* other)\n{\n    other->get_enabled();\n}", 1),
            ("void Hit(int a, const Collider2D* other, float b = 0.5f) { Use(other); other->get_enabled(); }", 1),
            ("void Hit(Colliders* all)\n{\n    for (int i = 0; i < all->get_Count(); ++i) {}\n}", 1),
            ("Tween* Kill(Tween* tween)\n    const\n{\n    return tween\n        ->Kill();\n}", 1),
            ("auto hit = [](Collider2D* other) { return other->get_enabled(); };", 1),
            ("void Hit(Collider2D* other)\n{\n    if (!other)\n        return;\n    other->get_enabled();\n}", 0),
            ("void Hit(Collider2D* other) { if (other && other->get_enabled()) Use(); }", 0),
            ("void Hit(Collider2D* other) { NotNull(other)->get_enabled(); other->Use(); }", 0),
            ("void Hit(Collider2D* other) { vexrt::Ref(other)->get_enabled(); }", 0),
            ("template <class T>\nT* Add(Collider2D* other) { vexrt::Ref<Collider2D>(other)->Get<T>(); return other->Add<T>(); }", 0),
            ("void Hit(Collider2D* other) { if (IsNull(other)) return; other->Use(); }", 0),
            ("void Hit(vexrt::Ref<Collider2D> other) { other->get_enabled(); }", 0),
            ("void Hit(Collider2D* other) { Use(other); }", 0),
            ("void Hit(Vertex* out) { out->x = 1; }", 0),
            ("void Hit(Collider2D* other) { Use(this->other->x); }", 0),
            ("void Hit(Collider2D* other); // \"other->x\"", 0),
            # A test counts only where it encloses the dereference, not from a branch already left.
            ("void Hit(Collider2D* other, bool a)\n{\n    if (a)\n    {\n        if (!other)\n            return;\n    }\n    else\n    {\n        other->Use();\n    }\n}", 1),
            ("void Hit(Collider2D* other, bool a)\n{\n    if (a) { if (!other) return; }\n    other->Use();\n}", 1),
            ("void Hit(Collider2D* other, bool a)\n{\n    if (!other)\n    {\n        return;\n    }\n    if (a) { other->Use(); }\n}", 0),
            ("void Hit(Collider2D* other)\n{\n    if (other)\n    {\n        other->Use();\n    }\n}", 0),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(len(list(findings("Managed/Game/X.cpp", source + "\n", {"Brellix"}, managed))), expected)
        # A source's own classes and their aliases count as managed when no list is given.
        declared = ("class Pad : public VexalEngine::Object\n{\n    VX_CLASS(Pad, Object, \"\", \"Pad\", kGameImage, 0)\n};\n"
                    "class Array : public Object\n{\n};\ntemplate <class T>\nclass ArrayOf : public Array\n{\n};\nusing Pads = vexrt::ArrayOf<Pad*>;\n")
        for use in ("void Lift(Pad* pad) { pad->Lift(); }", "void Lift(Pads* pads) { pads->get_Count(); }"):
            with self.subTest(use=use):
                self.assertEqual(len([f for f in found("namespace Brellix\n{\n" + declared + use + "\n}\n") if "parameter" in f]), 1)


if __name__ == "__main__":
    unittest.main()
