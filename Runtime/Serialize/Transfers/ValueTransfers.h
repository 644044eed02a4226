#pragma once
// How the engine's shared value types travel through every transfer back end: vectors,
// quaternions, matrices, hashes, colours, gradients, curves and arrays whose element type is
// not checked. Math stays free of the serializer; the traits live here. Constant strings and
// (name, reference) pairs belong to the object model (BaseClasses/ObjectTransferSupport.h).
#include <utility>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Utilities/Hash128.h"

// Compact vector and colour nodes are shown on one line by tree readers.
inline constexpr uint32_t kFlowMappingMetaFlag = kTransferUsingFlowMappingStyle;

// ORs metaflags into the node being built, after its children so they do not inherit
// them; the other back ends ignore it.
template <class TransferFunction>
inline void AddMetaFlagToCurrentNode(TransferFunction& transfer, uint32_t flags)
{
    if constexpr (TransferFunction::IsTypeTreeBuilding())
        transfer.GetTree().GetNode(transfer.GetCurrent().GetIndex()).m_MetaFlag |= flags;
}

// A field whose stored type name is not checked: read as if it had the expected type.
template <class T, class TransferFunction>
inline void TransferWaivingTypeCheck(TransferFunction& transfer, T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
{
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
    {
        if (transfer.BeginTransfer(name, SerializeTraits<T>::GetTypeString(&data), nullptr, true) == 0)
            return;
        SerializeTraits<T>::Transfer(data, transfer);
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(data, name, metaFlags);
}

template <class T>
struct SerializeTraitsFloatFields
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return true; }
};

template <>
struct SerializeTraits<Vector2f> : SerializeTraitsFloatFields<Vector2f>
{
    static const char* GetTypeString(const void* = nullptr) { return "Vector2f"; }
    template <class TransferFunction>
    static void Transfer(Vector2f& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
    }
};

template <>
struct SerializeTraits<Vector3f> : SerializeTraitsFloatFields<Vector3f>
{
    static const char* GetTypeString(const void* = nullptr) { return "Vector3f"; }
    template <class TransferFunction>
    static void Transfer(Vector3f& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        AddMetaFlagToCurrentNode(transfer, kFlowMappingMetaFlag);
    }
};

template <class T>
struct SerializeTraitsFourFloats : SerializeTraitsFloatFields<T>
{
    template <class TransferFunction>
    static void Transfer(T& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
        AddMetaFlagToCurrentNode(transfer, kFlowMappingMetaFlag);
    }
};
template <>
struct SerializeTraits<Vector4f> : SerializeTraitsFourFloats<Vector4f>
{
    static const char* GetTypeString(const void* = nullptr) { return "Vector4f"; }
};
template <>
struct SerializeTraits<Quaternionf> : SerializeTraitsFourFloats<Quaternionf>
{
    static const char* GetTypeString(const void* = nullptr) { return "Quaternionf"; }
};

// Stored row by row: "erc" is row r, column c of the column-major matrix.
template <>
struct SerializeTraits<Matrix4x4f> : SerializeTraitsFloatFields<Matrix4x4f>
{
    static constexpr bool AllowTransferOptimization() { return false; }
    static const char* GetTypeString(const void* = nullptr) { return "Matrix4x4f"; }
    template <class TransferFunction>
    static void Transfer(Matrix4x4f& m, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                transfer.Transfer(m.Get(r, c), kNames[r * 4 + c]);
    }
};

template <>
struct SerializeTraits<Hash128>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return true; }
    static const char* GetTypeString(const void* = nullptr) { return "Hash128"; }
    template <class TransferFunction>
    static void Transfer(Hash128& h, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]", "bytes[7]",
                                               "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(h.hashData.bytes[i], kNames[i]);
    }
};

template <>
struct SerializeTraits<ColorRGBAf> : SerializeTraitsFloatFields<ColorRGBAf>
{
    static const char* GetTypeString(const void* = nullptr) { return "ColorRGBA"; }
    template <class TransferFunction>
    static void Transfer(ColorRGBAf& c, TransferFunction& transfer)
    {
        transfer.Transfer(c.r, "r", kHideInEditorMask);
        transfer.Transfer(c.g, "g", kHideInEditorMask);
        transfer.Transfer(c.b, "b", kHideInEditorMask);
        transfer.Transfer(c.a, "a", kHideInEditorMask);
        AddMetaFlagToCurrentNode(transfer, kFlowMappingMetaFlag);
    }
};

// One word whose four bytes stay r, g, b, a in the file whatever its byte order.
template <>
struct SerializeTraits<ColorRGBA32>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return true; }
    static const char* GetTypeString(const void* = nullptr) { return "ColorRGBA"; }
    template <class TransferFunction>
    static void Transfer(ColorRGBA32& c, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t word;
        __builtin_memcpy(&word, &c, 4);
        transfer.Transfer(word, "rgba", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.ConvertEndianess())
                SwapEndianBytes(word);
            __builtin_memcpy(static_cast<void*>(&c), &word, 4);
        }
    }
};

template <>
struct SerializeTraits<Gradient>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    static const char* GetTypeString(const void* = nullptr) { return "Gradient"; }
    template <class TransferFunction>
    static void Transfer(Gradient& g, TransferFunction& transfer)
    {
        static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        transfer.SetVersion(2);
        // Older data holds each key as four bytes.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            for (int i = 0; i < 8; ++i)
            {
                ColorRGBA32 packed = ColorRGBA::FromColorRGBAf(g.m_Keys[i]);
                transfer.Transfer(packed, kKeys[i], kHideInEditorMask);
                g.m_Keys[i] = ColorRGBA::ToColorRGBAf(packed);
            }
        }
        else
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(g.m_Keys[i], kKeys[i], kHideInEditorMask);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(g.m_ColorTimes[i], kColorTimes[i], kHideInEditorMask);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(g.m_AlphaTimes[i], kAlphaTimes[i], kHideInEditorMask);
        transfer.Transfer(g.m_Mode, "m_Mode", kHideInEditorMask);
        transfer.Transfer(g.m_NumColorKeys, "m_NumColorKeys", kHideInEditorMask);
        transfer.Transfer(g.m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorMask);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            g.ValidateColorKeys();
            g.ValidateAlphaKeys();
        }
    }
};

// Keys move as their 28-byte records in the direct forms.
template <>
struct SerializeTraits<Keyframe>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return true; }
    static const char* GetTypeString(const void* = nullptr) { return "Keyframe"; }
    template <class TransferFunction>
    static void Transfer(Keyframe& k, TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(k.time, "time");
        transfer.Transfer(k.value, "value");
        transfer.Transfer(k.inSlope, "inSlope");
        transfer.Transfer(k.outSlope, "outSlope");
        transfer.Transfer(k.weightedMode, "weightedMode");
        transfer.Transfer(k.inWeight, "inWeight");
        transfer.Transfer(k.outWeight, "outWeight");
    }
};

template <>
struct SerializeTraits<AnimationCurve>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    static const char* GetTypeString(const void* = nullptr) { return "AnimationCurve"; }
    template <class TransferFunction>
    static void Transfer(AnimationCurve& curve, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(curve.m_Curve, "m_Curve", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
        transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
            curve.InvalidateCache();
    }
};

// Arrays of names or references whose stored element type name is not checked: a reference
// array stored as "PPtr<Texture2D>" reads into "PPtr<Object>" elements by position.
template <class Element, class TransferFunction>
void TransferArrayWaivingElementType(TransferFunction& transfer, dynamic_array<Element>& array, const char* name, uint32_t metaFlags = kNoTransferFlags)
{
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
    {
        if (transfer.BeginTransfer(name, "vector", nullptr, true) == 0)
            return;
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count) == 0)
        {
            transfer.EndTransfer();
            return;
        }
        // Each element needs at least a byte of data; more cannot be stored.
        if (count < 0 || size_t(count) > transfer.GetCursor().GetStreamEnd())
            count = 0;
        SerializeResizeForRead(array, size_t(count));
        for (int32_t i = 0; i < count; ++i)
            TransferWaivingTypeCheck(transfer, array[i], "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(array, name, metaFlags);
}
