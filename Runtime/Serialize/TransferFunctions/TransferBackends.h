#pragma once
// The list of transfer back ends every serialized class is instantiated for. A new back end
// (the JSON reader and writer, say) is added here once and every class picks it up.
// X(backend, argument) is expanded once per back end.
class JSONRead;
class JSONWrite;
#define VX_FOR_EACH_TRANSFER_BACKEND(X, argument) \
    X(DirectBinaryRead, argument) \
    X(DirectBinaryWrite, argument) \
    X(ConvertingBinaryRead, argument) \
    X(TypeTreeBuildTransfer, argument) \
    X(ReferenceRemapTransfer, argument) \
    X(JSONRead, argument) \
    X(JSONWrite, argument)
