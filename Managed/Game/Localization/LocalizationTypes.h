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
    V(Russian, 8) \
    V(Turkish, 9) \
    V(Japanese, 10) \
    V(Korean, 11) \
    V(ChineseSimplified, 12) \
    V(ChineseTraditional, 13)
VX_ENUM(GameLanguage, int32_t, kGameNamespace, "GameLanguage", kGameImage)

// One text in every language, indexed by language.
#define VX_MEMBERS_LocalizedString(F, S, M, X) F(StringArray*, texts, FieldAttr::Public)
class LocalizedString : public vexrt::Object
{
    VX_CLASS(LocalizedString, vexrt::Object, kGameNamespace, "LocalizedString", kGameImage, TypeAttr::Public)
    static constexpr int32_t kLanguageCount = 14;
};

// The holders of the game's strings, found by their bare names from a text's dotted path.
// Their first four texts (the list's S given).
#define VX_HOLDER_TEXTS_0_TO_3(S) \
    S(LocalizedString*, Text0, FieldAttr::Public) \
    S(LocalizedString*, Text1, FieldAttr::Public) \
    S(LocalizedString*, Text2, FieldAttr::Public) \
    S(LocalizedString*, Text3, FieldAttr::Public)
#define VX_MEMBERS_StringGroup1(F, S, M, X) S(LocalizedString*, Text0, FieldAttr::Public)
class StringGroup1 : public vexrt::Object
{
    VX_CLASS(StringGroup1, vexrt::Object, kGameNamespace, "StringGroup1", kGameImage, TypeAttr::Public)
};

#define VX_MEMBERS_StringGroup2(F, S, M, X) VX_HOLDER_TEXTS_0_TO_3(S)
class StringGroup2 : public vexrt::Object
{
    VX_CLASS(StringGroup2, vexrt::Object, kGameNamespace, "StringGroup2", kGameImage, TypeAttr::Public)
};

#define VX_MEMBERS_StringGroup3(F, S, M, X) VX_HOLDER_TEXTS_0_TO_3(S)
class StringGroup3 : public vexrt::Object
{
    VX_CLASS(StringGroup3, vexrt::Object, kGameNamespace, "StringGroup3", kGameImage, TypeAttr::Public)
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
    S(LocalizedString*, Text16, FieldAttr::Public)
class StringGroup4 : public vexrt::Object
{
    VX_CLASS(StringGroup4, vexrt::Object, kGameNamespace, "StringGroup4", kGameImage, TypeAttr::Public)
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
    M(".cctor", &Localizer::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class Localizer : public vexrt::Object
{
    VX_CLASS(Localizer, vexrt::Object, kGameNamespace, "Localizer", kGameImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static void StaticCtor() { Language = -1; }
};

#define VX_MEMBERS_LocalizedText(F, S, M, X) \
    F(vexrt::String*, path, FieldAttr::Public) \
    F(bool, upperCase, FieldAttr::Public) \
    F(vexrt::String*, currentText, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(UIText*, text, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, LocalizedText)
class LocalizedText : public MonoBehaviour
{
    VX_CLASS(LocalizedText, MonoBehaviour, kGameNamespace, "LocalizedText", kGameImage, TypeAttr::Public)
    void Ctor();
};

#define VX_MEMBERS_LanguageSelector(F, S, M, X) \
    F(int32_t, selectedLanguage, FieldAttr::Public) \
    F(IntArray*, languageValues, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_OPTION_CAROUSEL(F)
class LanguageSelector : public MonoBehaviour
{
    VX_CLASS(LanguageSelector, MonoBehaviour, kGameNamespace, "LanguageSelector", kGameImage, TypeAttr::Public)
};

} // namespace Brellix::Game
