#include <atomic>
#include "Host/ManagedRuntime/DelegateOfType.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Localization/LocalizationTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Packages/Tween/TweenKit.h"

namespace Brellix::Game
{
namespace
{
using VexalEngine::Debug;

// The platform's system-language values the game knows, and their language indices.
int32_t FromSystemLanguage(int32_t systemLanguage)
{
    switch (systemLanguage)
    {
        case 14: return 1; // French
        case 34: return 2; // Spanish
        case 28: return 3; // Portuguese
        case 21: return 6; // Italian
        default: return 0; // English, and every language without texts
    }
}

SettingsData* StoredSettings()
{
    if (!VexalEngine::Object::op_Implicit(SaveStore::Instance))
        vexrt::RaiseNullReference();
    return SaveStore::Instance->Settings();
}

// Each '.' ends a part, an empty one too; a final '.' leaves no empty part after it.
vexrt::ArrayOf<vexrt::String*>* PathParts(vexrt::String* path)
{
    auto* parts = vexrt::List<vexrt::String*>::Create();
    int32_t start = 0;
    for (int32_t i = 0; i < NotNull(path)->Length(); ++i)
    {
        if (path->Chars()[i] == u'.')
        {
            parts->Add(path->Substring(start, i - start));
            start = i + 1;
        }
    }
    if (start < path->Length())
        parts->Add(path->Substring(start, path->Length() - start));
    return parts->ToArray();
}

// Published with a compare-and-swap loop, as every event of the runtime.
void AttachOrDetach(LanguageChangedHandler* handler, bool attach)
{
    std::atomic_ref<LanguageChangedHandler*> slot(Localizer::LanguageChanged.Slot());
    LanguageChangedHandler* seen = slot.load();
    for (;;)
    {
        vexrt::Delegate* next = attach ? vexrt::Delegate::Combine(seen, handler) : vexrt::Delegate::Remove(seen, handler);
        if (slot.compare_exchange_weak(seen, static_cast<LanguageChangedHandler*>(next)))
            return;
    }
}

vexrt::Class* NestedClass(vexrt::Class* outer, vexrt::String* name)
{
    vexrt::Class* nested[64];
    const uint32_t count = vexrt::GetNestedTypes(outer, nested, 64);
    for (uint32_t i = 0; i < count && i < 64; ++i)
        if ((nested[i]->typeFlags & vexrt::TypeAttr::VisibilityMask) == vexrt::TypeAttr::NestedPublic && vexrt::String::Equals(vexrt::Type::Name(nested[i]), name))
            return nested[i];
    return nullptr;
}
} // namespace

LocalizedString* LocalizedString::Create(const char* const (&texts)[kLanguageCount])
{
    auto* string = vexrt::New<LocalizedString>();
    string->texts = StringArray::New(kLanguageCount);
    for (int32_t i = 0; i < kLanguageCount; ++i)
        string->texts->Elements()[i] = GameText(texts[i]);
    return string;
}

vexrt::String* LocalizedString::Get(bool upperCase)
{
    const int32_t language = Localizer::get_Language();
    auto text = ElementOf(texts, language);
    return upperCase && text ? text->ToUpperInvariant() : text.Get();
}

#define VX_GAME_STRING(Holder, Field, ...) \
    if constexpr (std::is_same_v<Self, Holder>) \
        Holder::Field = LocalizedString::Create({__VA_ARGS__});
namespace
{
template <class Self>
void FillHolder()
{
#include "Managed/Game/Localization/GameStrings.def"
}
} // namespace
#undef VX_GAME_STRING
void StringGroup1::StaticCtor()
{
    FillHolder<StringGroup1>();
}
void StringGroup2::StaticCtor() { FillHolder<StringGroup2>(); }
void StringGroup3::StaticCtor() { FillHolder<StringGroup3>(); }
void StringGroup4::StaticCtor() { FillHolder<StringGroup4>(); }
void GameTexts::StaticCtor() { FillHolder<GameTexts>(); }

int32_t Localizer::get_Language()
{
    EnsureStatics<Localizer>();
    if (Language != -1)
        return Language;
    const int32_t stored = StoredSettings()->language;
    if (!IsLanguage(stored))
    {
        Language = FromSystemLanguage(VexalEngine::Application::get_systemLanguage());
        Debug::Log(vexrt::String::Format(GameText(kSystemLanguageMessage), Language));
        return Language;
    }
    SetLanguage(stored);
    return Language;
}

void Localizer::SetLanguage(int32_t language)
{
    EnsureStatics<Localizer>();
    if (!IsLanguage(language))
    {
        Debug::LogWarning(vexrt::String::Format(GameText(kRefusedLanguageMessage), language));
        return;
    }
    Language = language;
    if (!VexalEngine::Object::op_Implicit(SaveStore::Instance))
        vexrt::RaiseNullReference();
    SaveStore::Instance->StoreLanguage();
    if (LanguageChangedHandler* listeners = LanguageChanged)
        listeners->Invoke();
}

void Localizer::add_LanguageChanged(LanguageChangedHandler* handler)
{
    EnsureStatics<Localizer>();
    AttachOrDetach(handler, true);
}

void Localizer::remove_LanguageChanged(LanguageChangedHandler* handler)
{
    EnsureStatics<Localizer>();
    AttachOrDetach(handler, false);
}

LocalizedString* Localizer::FindString(vexrt::String* path)
{
    if (!path)
        vexrt::RaiseArgumentNull("path");
    vexrt::ArrayOf<vexrt::String*>* parts = PathParts(path);
    const int32_t count = int32_t(parts->Length());
    if (count == 0)
        return nullptr;
    vexrt::String* first = parts->Elements()[0];
    vexrt::Class* holder = vexrt::Assembly::Of(vexrt::ClassOf<Localizer>())->GetType(first);
    if (!holder)
        holder = vexrt::Type::GetType(first);
    for (int32_t i = 1; holder && i < count - 1; ++i)
        holder = NestedClass(holder, parts->Elements()[i]);
    if (!holder)
    {
        Debug::LogError(vexrt::String::Format(GameText(kNoStringClassMessage), first, path));
        return nullptr;
    }
    vexrt::String* fieldName = parts->Elements()[count - 1];
    vexrt::RuntimeFieldInfo* field = vexrt::Type::GetField(holder, fieldName, vexrt::BindingFlags::Public | vexrt::BindingFlags::Static);
    if (!field)
    {
        Debug::LogError(vexrt::String::Format(GameText(kNoStringFieldMessage), fieldName, vexrt::Type::Name(holder), path));
        return nullptr;
    }
    vexrt::Object* value = field->GetValue(nullptr);
    if (value && !vexrt::IsSubclassOf(value->GetClass(), vexrt::ClassOf<LocalizedString>()))
        vexrt::RaiseInvalidCast();
    return static_cast<LocalizedString*>(value);
}

void LocalizedText::Ctor()
{
    MonoBehaviour::Ctor();
    path = GameText(kDefaultTextPath);
}

void LocalizedText::Start()
{
    text = GetComponent<UIText>();
    Refresh();
    Localizer::add_LanguageChanged(vexrt::BindDelegateOf<LanguageChangedHandler, &LocalizedText::Refresh>(this));
}

void LocalizedText::OnDestroy()
{
    Localizer::remove_LanguageChanged(vexrt::BindDelegateOf<LanguageChangedHandler, &LocalizedText::Refresh>(this));
}

void LocalizedText::Refresh()
{
    LocalizedString* found = Localizer::FindString(path);
    if (!found)
        return;
    currentText = found->Get(upperCase);
    if (VexalEngine::Object::op_Implicit(text))
        text->set_text(currentText);
}

namespace
{
struct LanguageOption
{
    const char* label;
    int32_t value;
};
#define VX_GAME_LANGUAGE_OPTION(Name, Value) {#Name, Value},
constexpr LanguageOption kLanguageOptions[] = {VX_VALUES_GameLanguage(VX_GAME_LANGUAGE_OPTION)};
#undef VX_GAME_LANGUAGE_OPTION
constexpr int32_t kLanguageOptionCount = int32_t(sizeof kLanguageOptions / sizeof kLanguageOptions[0]);
// Each language by the name its speakers give it, by language index: a player looks for their
// own language, not its English name.
constexpr const char* kOwnNames[] = {"English", "Français", "Español", "Português", "Deutsch", "Nederlands", "Italiano",
                                     "Polski", "Svenska", "Dansk", "Norsk", "Suomi", "Türkçe", "Русский"};
static_assert(sizeof kOwnNames / sizeof kOwnNames[0] == LocalizedString::kLanguageCount);
} // namespace

void LanguageSelector::Start()
{
    // The enumeration's values in order, less its first -1 (no choice made).
    int32_t skipped = -1;
    for (int32_t i = 0; i < kLanguageOptionCount && skipped < 0; ++i)
        if (kLanguageOptions[i].value == -1)
            skipped = i;
    languageValues = IntArray::New(uint32_t(kLanguageOptionCount - (skipped < 0 ? 0 : 1)));
    options = GameObjectList::Create();
    for (int32_t i = 0, at = 0; i < kLanguageOptionCount; ++i)
    {
        if (i == skipped)
            continue;
        languageValues->Elements()[at++] = kLanguageOptions[i].value;
        const int32_t value = kLanguageOptions[i].value;
        vexrt::String* label = GameText(value >= 0 && value < LocalizedString::kLanguageCount ? kOwnNames[value] : kLanguageOptions[i].label);
        auto* option = static_cast<GameObject*>(VexalEngine::Object::Instantiate(Alive(static_cast<VexalEngine::Object*>(optionPrefab)), Alive(optionParent), false));
        option->set_name(label);
        Alive(option->GetComponent<UIText>())->set_text(label);
        options->Add(option);
    }
    const int32_t language = Localizer::get_Language();
    for (int32_t i = 0; i < options->get_Count(); ++i)
    {
        Transform* placed = static_cast<Transform*>(vexrt::Ref(options->get_Item(i))->get_transform());
        if (languageValues->Elements()[i] == language)
        {
            placed->set_localPosition(Vector3{0.0f, 0.0f, 0.0f});
            index = i;
        }
        else
            placed->set_position(Alive(leftPosition)->get_position());
    }
    selectedLanguage = ElementOf(languageValues, index);
}

int32_t StepOptionCarousel(GameObjectList* options, int32_t index, int32_t direction, Transform* left, Transform* right, int32_t& previous)
{
    const int32_t count = NotNull(options)->get_Count();
    // A lone option would leave for the side it enters from, blanking the label; with none there
    // is nothing to step to, and the caller's lookup of the entry reports it.
    if (count <= 1)
        return index;
    index = ((index + direction) % count + count) % count;
    Transform* shown = static_cast<Transform*>(Alive(options->get_Item(index))->get_transform());
    shown->set_position(Alive(direction > 0 ? right : left)->get_position());
    Tweening::TweenKit::LocalMoveTo(shown, Vector3{0.0f, 0.0f, 0.0f}, 0.3f);
    previous = ((index - direction) % count + count) % count;
    Transform* leaving = static_cast<Transform*>(Alive(options->get_Item(previous))->get_transform());
    Tweening::TweenKit::MoveTo(leaving, Alive(direction > 0 ? left : right)->get_position(), 0.3f);
    return index;
}

void LanguageSelector::Step(int32_t direction)
{
    index = StepOptionCarousel(options, index, direction, leftPosition, rightPosition, previousIndex);
    selectedLanguage = ElementOf(languageValues, index);
}

void LanguageSelector::Apply() { Localizer::SetLanguage(selectedLanguage); }
} // namespace Brellix::Game
