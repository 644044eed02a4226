// The game's texts in fourteen languages: the strings, their holder classes, the current
// language, and the components that show and choose them.
#pragma once
#include "Managed/Game/GameTypes.h"

namespace Brellix::Game
{

// The languages a LocalizedString holds, by index; None is no choice yet.
#define VX_VALUES_GameLanguage(V) \
    V(None, -1) \
    V(English, 0) \
    V(French, 1) \
    V(Spanish, 2) \
    V(Portuguese, 3) \
    V(German, 4) \
    V(Dutch, 5) \
    V(Italian, 6) \
    V(Polish, 7) \
    V(Swedish, 8) \
    V(Danish, 9) \
    V(Norwegian, 10) \
    V(Finnish, 11) \
    V(Turkish, 12) \
    V(Russian, 13)
VX_ENUM(GameLanguage, int32_t, kGameNamespace, "GameLanguage", kGameImage)

// One text in every language, indexed by language.
#define VX_MEMBERS_LocalizedString(F, S, M, X) \
    F(StringArray*, texts, FieldAttr::Public) \
    M("Get", &LocalizedString::Get, MethodAttr::Public)
class LocalizedString : public vexrt::Object
{
    VX_CLASS(LocalizedString, vexrt::Object, kGameNamespace, "LocalizedString", kGameImage, TypeAttr::Public)
    static constexpr int32_t kLanguageCount = 14;
    // The fourteen texts in language order.
    static LocalizedString* Create(const char* const (&texts)[kLanguageCount]);
    // The text of the current language, in upper case by the invariant rules when asked.
    vexrt::String* Get(bool upperCase);
};

// The holders of the game's strings, found by their bare names from a text's dotted path.
// Their first four texts (the list's S given).
#define VX_HOLDER_TEXTS_0_TO_3(S) \
    S(LocalizedString*, Text0, FieldAttr::Public) \
    S(LocalizedString*, Text1, FieldAttr::Public) \
    S(LocalizedString*, Text2, FieldAttr::Public) \
    S(LocalizedString*, Text3, FieldAttr::Public)
#define VX_GAME_HOLDER_CCTOR(M, Class) \
    M(".cctor", &Class::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
#define VX_MEMBERS_StringGroup1(F, S, M, X) S(LocalizedString*, Text0, FieldAttr::Public) VX_GAME_HOLDER_CCTOR(M, StringGroup1)
class StringGroup1 : public vexrt::Object
{
    VX_CLASS(StringGroup1, vexrt::Object, kGameNamespace, "StringGroup1", kGameImage, TypeAttr::Public)
    static void StaticCtor();
};

#define VX_MEMBERS_StringGroup2(F, S, M, X) VX_HOLDER_TEXTS_0_TO_3(S) VX_GAME_HOLDER_CCTOR(M, StringGroup2)
class StringGroup2 : public vexrt::Object
{
    VX_CLASS(StringGroup2, vexrt::Object, kGameNamespace, "StringGroup2", kGameImage, TypeAttr::Public)
    static void StaticCtor();
};

#define VX_MEMBERS_StringGroup3(F, S, M, X) VX_HOLDER_TEXTS_0_TO_3(S) VX_GAME_HOLDER_CCTOR(M, StringGroup3)
class StringGroup3 : public vexrt::Object
{
    VX_CLASS(StringGroup3, vexrt::Object, kGameNamespace, "StringGroup3", kGameImage, TypeAttr::Public)
    static void StaticCtor();
};

#define VX_MEMBERS_StringGroup4(F, S, M, X) \
    VX_HOLDER_TEXTS_0_TO_3(S) \
    S(LocalizedString*, Text4, FieldAttr::Public) \
    S(LocalizedString*, Text5, FieldAttr::Public) \
    S(LocalizedString*, Text6, FieldAttr::Public) \
    S(LocalizedString*, Text7, FieldAttr::Public) \
    S(LocalizedString*, Text8, FieldAttr::Public) \
    S(LocalizedString*, Text9, FieldAttr::Public) \
    S(LocalizedString*, Text10, FieldAttr::Public) \
    S(LocalizedString*, Text11, FieldAttr::Public) \
    S(LocalizedString*, Text12, FieldAttr::Public) \
    S(LocalizedString*, Text13, FieldAttr::Public) \
    S(LocalizedString*, Text14, FieldAttr::Public) \
    S(LocalizedString*, Text15, FieldAttr::Public) \
    S(LocalizedString*, Text16, FieldAttr::Public) \
    VX_GAME_HOLDER_CCTOR(M, StringGroup4)
class StringGroup4 : public vexrt::Object
{
    VX_CLASS(StringGroup4, vexrt::Object, kGameNamespace, "StringGroup4", kGameImage, TypeAttr::Public)
    static void StaticCtor();
};

// The game's own texts beyond the tables' holders: the buttons, headings and level groups
// its screens name, found by path as the others are.
#define VX_MEMBERS_GameTexts(F, S, M, X) \
    S(LocalizedString*, Credits, FieldAttr::Public) \
    S(LocalizedString*, Next, FieldAttr::Public) \
    S(LocalizedString*, Paused, FieldAttr::Public) \
    S(LocalizedString*, Menu, FieldAttr::Public) \
    S(LocalizedString*, World1, FieldAttr::Public) \
    S(LocalizedString*, World2, FieldAttr::Public) \
    S(LocalizedString*, Jump, FieldAttr::Public) \
    S(LocalizedString*, Left, FieldAttr::Public) \
    S(LocalizedString*, Right, FieldAttr::Public) \
    S(LocalizedString*, FullScreen, FieldAttr::Public) \
    S(LocalizedString*, JumpHint, FieldAttr::Public) \
    VX_GAME_HOLDER_CCTOR(M, GameTexts)
class GameTexts : public vexrt::Object
{
    VX_CLASS(GameTexts, vexrt::Object, kGameNamespace, "GameTexts", kGameImage, TypeAttr::Public)
    static void StaticCtor();
};

// Told when the language changes.
#define VX_MEMBERS_LanguageChangedHandler(F, S, M, X)
class LanguageChangedHandler : public vexrt::Action<>
{
    VX_CLASS(LanguageChangedHandler, vexrt::Action<>, kGameNamespace, "LanguageChangedHandler", kGameImage, TypeAttr::Public | TypeAttr::Sealed)
};

// The current language, -1 until known.
#define VX_MEMBERS_Localizer(F, S, M, X) \
    S(int32_t, Language, FieldAttr::Public) \
    S(LanguageChangedHandler*, LanguageChanged, FieldAttr::Private) \
    M(".cctor", &Localizer::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_Language", &Localizer::get_Language, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("SetLanguage", &Localizer::SetLanguage, MethodAttr::Public | MethodAttr::Static) \
    M("FindString", &Localizer::FindString, MethodAttr::Public | MethodAttr::Static) \
    M("add_LanguageChanged", &Localizer::add_LanguageChanged, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("remove_LanguageChanged", &Localizer::remove_LanguageChanged, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName)
class Localizer : public vexrt::Object
{
    VX_CLASS(Localizer, vexrt::Object, kGameNamespace, "Localizer", kGameImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static void StaticCtor() { Language = -1; }
    // The chosen language; on the first read with none stored, the system's (saving nothing).
    // A stored index outside the languages counts as none chosen.
    static int32_t get_Language();
    // Stores the choice in the settings and tells the listeners; an index outside the
    // languages is refused (logged, nothing changes).
    static void SetLanguage(int32_t language);
    // "Holder.Field" or "Outer.Nested.Field": the string, or null (logged) when nothing has the name.
    static LocalizedString* FindString(vexrt::String* path);
    static void add_LanguageChanged(LanguageChangedHandler* handler);
    static void remove_LanguageChanged(LanguageChangedHandler* handler);
    static bool IsLanguage(int32_t index) { return index >= 0 && index < LocalizedString::kLanguageCount; }
};

#define VX_MEMBERS_LocalizedText(F, S, M, X) \
    F(vexrt::String*, path, FieldAttr::Public) \
    F(bool, upperCase, FieldAttr::Public) \
    F(vexrt::String*, currentText, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(UIText*, text, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, LocalizedText) \
    M("Start", &LocalizedText::Start, MethodAttr::Private) \
    M("OnDestroy", &LocalizedText::OnDestroy, MethodAttr::Private) \
    M("Refresh", &LocalizedText::Refresh, MethodAttr::Public)
class LocalizedText : public MonoBehaviour
{
    VX_CLASS(LocalizedText, MonoBehaviour, kGameNamespace, "LocalizedText", kGameImage, TypeAttr::Public)
    void Ctor();
    void Start();
    void OnDestroy();
    // A path that finds nothing leaves the shown text as it is.
    void Refresh();
};

#define VX_MEMBERS_LanguageSelector(F, S, M, X) \
    F(int32_t, selectedLanguage, FieldAttr::Public) \
    F(IntArray*, languageValues, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_OPTION_CAROUSEL(F) \
    M("Start", &LanguageSelector::Start, MethodAttr::Private) \
    M("Previous", &LanguageSelector::Previous, MethodAttr::Public) \
    M("Next", &LanguageSelector::Next, MethodAttr::Public) \
    M("Apply", &LanguageSelector::Apply, MethodAttr::Public)
// The options screen's carousel of languages; paging changes only the selector, Apply the game.
class LanguageSelector : public MonoBehaviour
{
    VX_CLASS(LanguageSelector, MonoBehaviour, kGameNamespace, "LanguageSelector", kGameImage, TypeAttr::Public)
    // One labelled option per language, the current one shown; after the save store exists.
    void Start();
    void Previous() { Step(-1); }
    void Next() { Step(1); }
    void Apply();

private:
    // The next option slides in from the side it comes from, the one shown out to the other.
    void Step(int32_t direction);
};

} // namespace Brellix::Game
