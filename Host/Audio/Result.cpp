#include "Host/Audio/Result.h"

namespace host::audio
{
namespace
{
// Indexed by code. The meanings the engine tests are at their fixed numbers (10, 19, 20, 22,
// 23, 25, 30, 33, 35-37, 43, 54, 60, 80); the rest are this kit's own.
const char* const kResultTexts[RESULT_COUNT] = {
    "No error.",                                                                            // 0
    "Hardware voice setting was refused: these voices are software only.",                  // 1
    "That call needs a channel group made by createChannelGroup.",                          // 2
    "The output is busy capturing and cannot be changed now.",                              // 3
    "A stream cannot be played while it is already playing on a channel.",                  // 4
    "The reverb setting refers to an instance that does not exist.",                        // 5
    "The output could not accept the DSP buffer layout asked for.",                         // 6
    "The compressed data could not be decoded.",                                            // 7
    "A CD drive is not available on this host.",                                            // 8
    "Another CD read is already in progress.",                                              // 9
    "No channel could be given: every channel is in use by a sound at least as important.", // 10
    "The two DSP units are already connected.",                                             // 11
    "The DSP unit's format does not match the network.",                                    // 12
    "A DSP unit with that name was not found.",                                             // 13
    "A DSP unit cannot be added where it already runs.",                                    // 14
    "That connection would make the DSP network loop back on itself.",                      // 15
    "The DSP type is not one this kit builds.",                                             // 16
    "The sound's data could not be read as a file.",                                        // 17
    "The file's format is newer than this kit reads.",                                      // 18
    "The file could not be read: it is damaged or the read failed.",                        // 19
    "The file cannot be seeked: it is still arriving or does not allow it.",                // 20
    "The file's disc was taken away while it was read.",                                    // 21
    "The end of the file came before the data asked for.",                                  // 22
    "The file was not found.",                                                              // 23
    "The file is not usable in the state it is in.",                                        // 24
    "The sound's format is not one this kit reads.",                                        // 25
    "The output's rate or channel layout could not be set.",                                // 26
    "The kit could not start: its set-up failed.",                                          // 27
    "That call must come before System::init.",                                             // 28
    "A system object could not be set up.",                                                 // 29
    "Reading the data took too long and was given up.",                                     // 30
    "The hardware voice could not be used.",                                                // 31
    "Hardware mixing is not available here.",                                               // 32
    "Something inside the kit went wrong.",                                                 // 33
    "The handle given belongs to another system.",                                          // 34
    "Value passed in was a NaN, Inf or denormalized float.",                                // 35
    "The handle given does not name a live object.",                                        // 36
    "A value given is outside the range this call takes.",                                  // 37
    "The position given lies outside the sound.",                                           // 38
    "The speaker layout given is not valid here.",                                          // 39
    "The system was already closed.",                                                       // 40
    "The sound is still being used by a channel.",                                          // 41
    "The object was already locked.",                                                       // 42
    "Not enough memory was available.",                                                     // 43
    "The memory given could not be used as a sound.",                                       // 44
    "The sound has no sound data of its own.",                                              // 45
    "The network address could not be reached.",                                            // 46
    "The network connection failed.",                                                       // 47
    "The network host could not be found.",                                                 // 48
    "The network request was refused.",                                                     // 49
    "The network answered with nothing usable.",                                            // 50
    "The network socket could not be made.",                                                // 51
    "The network did not answer in time.",                                                  // 52
    "The data is not in a format the kit can follow.",                                      // 53
    "Not ready yet: the data or the stream is still being prepared.",                       // 54
    "The output could not be given to the kit: another program holds it.",                  // 55
    "The output could not be created.",                                                     // 56
    "The output format is not one the kit can mix into.",                                   // 57
    "The output has no drivers to use.",                                                    // 58
    "The output failed while it was running.",                                              // 59
    "The output device could not be started.",                                              // 60
    "The output device's driver call failed.",                                              // 61
    "The output plug-in is missing a callback it needs.",                                   // 62
    "The output plug-in could not be loaded.",                                              // 63
    "The recording driver could not be used.",                                              // 64
    "A recording is already running.",                                                      // 65
    "The reverb instance could not be created.",                                            // 66
    "The sound's sub-sound is already in use by another parent.",                           // 67
    "The sound has no sub-sounds.",                                                         // 68
    "The sub-sound cannot be moved while it is playing.",                                   // 69
    "The tag was not found.",                                                               // 70
    "Too many channels ask for a layout the output cannot take.",                           // 71
    "The kit does not support this kind of sound here.",                                    // 72
    "This call needs a sound of the other kind (stream or sample).",                        // 73
    "The event system was not set up.",                                                     // 74
    "The event is not known.",                                                              // 75
    "The event project data is damaged.",                                                   // 76
    "The event is already loading.",                                                        // 77
    "The event data is of a version this kit cannot read.",                                 // 78
    "The system has not been initialised yet.",                                             // 79
    "That is not supported by this kit.",                                                   // 80
    "The plug-in's version is not one the kit takes.",                                      // 81
    "The plug-in needs a resource the kit does not have.",                                  // 82
    "The plug-in could not be found.",                                                      // 83
    "The plug-in's instance could not be made.",                                            // 84
    "The music data could not be played.",                                                  // 85
    "The music entry was not found.",                                                       // 86
    "The music callback is not set.",                                                       // 87
    "The music has no segments.",                                                           // 88
    "The object was used by two threads at once.",                                          // 89
    "The preset could not be found.",                                                       // 90
    "The kit was asked to do something while it was shutting down.",                        // 91
    "The data is not valid for this call.",                                                 // 92
    "The operation was cancelled.",                                                         // 93
    "The object's reference count is wrong.",                                               // 94
    "The call has no meaning for this object.",                                             // 95
};
} // namespace

const char* ErrorString(RESULT result)
{
    const int code = (int)result;
    if (code < 0 || code >= RESULT_COUNT)
        return "Unknown error.";
    return kResultTexts[code];
}
} // namespace host::audio
