# JUCE 7.0.5's VST3 wrapper allocates on the host's audio thread: for every input bus, every
# process() call copies a channel mapping that owns a std::vector
# (`const auto mapping = map[busIndex];` in setUpInputChannels of
# juce_audio_processors/format_types/juce_VST3Common.h). The plug-in must not allocate there, and
# the build keeps Debian's JUCE: at configure time this copies that one header from the installed
# JUCE into the build tree with the copy bound by reference, and refuses to configure on a JUCE
# whose header does not hold the line exactly once. Nothing of JUCE's is committed.
#
# Script mode, for the test of the refusal:
#   cmake -DKESTRUN_PATCH_SOURCE=<header> -DKESTRUN_PATCH_DESTINATION=<file> -P JuceVst3Patch.cmake

function(kestrun_write_patched_vst3_common source destination)
    set(copying "const auto mapping = map[busIndex];")
    set(binding "const auto& mapping = map[busIndex];")
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "Cannot patch JUCE's VST3 wrapper: ${source} does not exist.")
    endif()
    file(READ "${source}" original)

    # Occurrences, counted by what removing them takes away.
    string(REPLACE "${copying}" "" without "${original}")
    string(LENGTH "${original}" originalLength)
    string(LENGTH "${without}" withoutLength)
    string(LENGTH "${copying}" lineLength)
    math(EXPR count "(${originalLength} - ${withoutLength}) / ${lineLength}")
    if(NOT count EQUAL 1)
        message(FATAL_ERROR
            "Cannot patch JUCE's VST3 wrapper: ${source} holds the line\n"
            "    ${copying}\n"
            "${count} times, where JUCE 7.0.5's holds it once (in setUpInputChannels). This JUCE "
            "differs from the one the patch was made for: check whether its VST3 wrapper still "
            "copies the channel mapping on every process() call, and update or drop "
            "cmake/JuceVst3Patch.cmake.")
    endif()

    string(REPLACE "${copying}" "${binding}" patched "${original}")
    string(FIND "${patched}" "${binding}" bound)
    string(FIND "${patched}" "${copying}" stillCopying)
    if(bound EQUAL -1 OR NOT stillCopying EQUAL -1)
        message(FATAL_ERROR "Cannot patch JUCE's VST3 wrapper: the change to ${source} did not apply.")
    endif()

    # Rewritten only when it changes, so a reconfigure does not rebuild the wrapper. (CMake reads
    # text with LF line ends: the copy differs from the CRLF original in those and the one '&'.)
    file(WRITE "${destination}.new" "${patched}")
    configure_file("${destination}.new" "${destination}" COPYONLY)
    file(REMOVE "${destination}.new")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KESTRUN_PATCH_SOURCE)
    kestrun_write_patched_vst3_common("${KESTRUN_PATCH_SOURCE}" "${KESTRUN_PATCH_DESTINATION}")
endif()
