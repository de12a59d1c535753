# The build keeps Debian's JUCE 7.0.5 and mends a few of its faults at configure time. Each
# patched file is copied from the installed JUCE into the build tree with exact texts replaced,
# and configure stops when the installed file does not hold a text exactly once: that JUCE
# differs from the one the patch was made for, so check whether the fault is still there and
# update or drop the entry here. Nothing of JUCE's is committed.
#
# Every patch, and why:
#
# 1. juce_audio_processors/format_types/juce_VST3Common.h (the VST3 plug-in wrapper only):
#    for every input bus, every process() call copies a channel mapping that owns a std::vector
#    (`const auto mapping = map[busIndex];` in setUpInputChannels), so the host's audio thread
#    allocates inside our plug-in. The copy becomes a reference.
#
# 2. juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp: the wrapper keeps the hosts' run loops
#    in a std::multiset, one entry per open editor, and unregisterHandlerForFrame erases the run
#    loop by value, which drops every entry. A host gives all its plug-in windows one run loop,
#    so closing one instance's editor detached every other open editor from the host's loop:
#    they stopped getting mouse, keys and timers. Only the closing editor's entry is erased.
#
# 3. juce_graphics/geometry/juce_EdgeTable.cpp: intersectWithEdgeTableLine copies the rest of a
#    line into the spare line after the table with memcpy; when the line is full and is the
#    table's last, the copy reads one element past it, the spare line's first, so the two ranges
#    overlap (undefined behaviour, AddressSanitizer stops there). memmove makes the same copy
#    defined.
#
# 4. juce_graphics/image_formats/juce_GIFLoader.cpp: the LZW reader's first refill carries over
#    the last two bytes of the previous block before there is one, reading buffer[-2] and
#    buffer[-1] (UndefinedBehaviorSanitizer stops there; the dragging-hand cursor is a GIF).
#    The carry-over is skipped until a block has been read; the bits it would give are never
#    used for the first block.
#
# 5. juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp: every window (the editor, each
#    menu, each dialog) gets a colormap of its own that is never freed, so a long session that
#    opens editors and menus piles colormaps up in the X server and in the plug-in's connection.
#    The window's colormap is freed when the window is destroyed (X then leaves the window
#    without one for its last moments).
#
# 6. juce_gui_extra/native/juce_linux_XEmbedComponent.cpp (the hosting side: the tools and tests
#    that show a plug-in's editor in a window): when the embedded window reports a new size and
#    the host window may not follow it, the answer is posted to the message loop holding the
#    host window's raw `this`; a window closed before the answer runs is read after being freed
#    (AddressSanitizer stops there). The answer holds a safe pointer to the window instead and
#    does nothing once it is gone.
#
# How a patched file takes effect:
# - A header included by its module path (1): the copy's root goes first on the include path of
#   the targets that need it.
# - A source file included by its module's unit (2-6): the module is mirrored in the build tree,
#   every entry a link to the installed one except the folders down to the patched file, and the
#   module target's interface sources point at the mirror's unit. The unit's relative includes
#   then find the patched copy, and everything else through the links.
#
# Script mode, for the test of the refusal (one replacement of `find` by `replace`):
#   cmake -DKESTRUN_PATCH_SOURCE=<file> -DKESTRUN_PATCH_DESTINATION=<file> \
#         -DKESTRUN_PATCH_FIND=<text> -DKESTRUN_PATCH_REPLACE=<text> -P JucePatches.cmake

# Writes `source` to `destination` with texts replaced, given after them as pairs: a text to
# find, the text that replaces it (arguments, not lists, so a text may hold ';').
function(kestrun_write_patched_file source destination)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "Cannot patch JUCE: ${source} does not exist.")
    endif()
    math(EXPR pairs "(${ARGC} - 2) / 2")
    math(EXPR expected "2 + 2 * ${pairs}")
    if(pairs LESS 1 OR NOT ARGC EQUAL expected)
        message(FATAL_ERROR "Cannot patch JUCE: ${source} needs pairs of texts.")
    endif()
    file(READ "${source}" text)
    math(EXPR lastPair "${pairs} - 1")
    foreach(i RANGE ${lastPair})
        math(EXPR findArg "2 + 2 * ${i}")
        math(EXPR replaceArg "3 + 2 * ${i}")
        set(find "${ARGV${findArg}}")
        set(replace "${ARGV${replaceArg}}")
        # Occurrences, counted by what removing them takes away.
        string(REPLACE "${find}" "" without "${text}")
        string(LENGTH "${text}" textLength)
        string(LENGTH "${without}" withoutLength)
        string(LENGTH "${find}" findLength)
        math(EXPR count "(${textLength} - ${withoutLength}) / ${findLength}")
        if(NOT count EQUAL 1)
            message(FATAL_ERROR
                "Cannot patch JUCE: ${source} holds the text\n"
                "    ${find}\n"
                "${count} times, where JUCE 7.0.5's holds it once. This JUCE differs from the one "
                "the patch was made for: check whether the fault is still there, and update or "
                "drop the patch in cmake/JucePatches.cmake.")
        endif()
        string(REPLACE "${find}" "${replace}" text "${text}")
        string(FIND "${text}" "${replace}" applied)
        if(applied EQUAL -1)
            message(FATAL_ERROR "Cannot patch JUCE: the change to ${source} did not apply.")
        endif()
    endforeach()

    # Rewritten only when it changes, so a reconfigure does not rebuild what includes it.
    # (CMake reads text with LF line ends: the copy differs from the CRLF original in those too.)
    file(WRITE "${destination}.new" "${text}")
    configure_file("${destination}.new" "${destination}" COPYONLY)
    file(REMOVE "${destination}.new")
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
            "${source}")
    endif()
endfunction()

# Mirrors `module` of the installed JUCE under `mirrorRoot`: real folders down to each of
# `patchedFiles` (paths inside the module), links for every other entry. The patched files
# themselves are written by the caller.
function(kestrun_mirror_juce_module module mirrorRoot patchedFiles)
    set(original "${JUCE_MODULES_DIR}/${module}")
    set(realFolders ".")
    foreach(patched ${patchedFiles})
        get_filename_component(folder "${patched}" DIRECTORY)
        while(NOT folder STREQUAL "")
            list(APPEND realFolders "${folder}")
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES realFolders)

    foreach(folder ${realFolders})
        file(MAKE_DIRECTORY "${mirrorRoot}/${module}/${folder}")
        file(GLOB entries RELATIVE "${original}/${folder}" "${original}/${folder}/*")
        foreach(entry ${entries})
            if(folder STREQUAL ".")
                set(path "${entry}")
            else()
                set(path "${folder}/${entry}")
            endif()
            if(path IN_LIST patchedFiles OR path IN_LIST realFolders)
                continue()
            endif()
            set(link "${mirrorRoot}/${module}/${path}")
            if(NOT IS_SYMLINK "${link}")
                file(CREATE_LINK "${original}/${path}" "${link}" SYMBOLIC)
            endif()
        endforeach()
    endforeach()
endfunction()

# Points the interface sources of `target` that lie in `module` at the module's mirror.
function(kestrun_use_mirrored_sources target module mirrorRoot)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    set(mirrored)
    set(changed FALSE)
    foreach(source ${sources})
        string(FIND "${source}" "${JUCE_MODULES_DIR}/${module}/" at)
        if(at EQUAL 0)
            string(REPLACE "${JUCE_MODULES_DIR}/${module}/" "${mirrorRoot}/${module}/" source
                "${source}")
            set(changed TRUE)
        endif()
        list(APPEND mirrored "${source}")
    endforeach()
    if(NOT changed)
        message(FATAL_ERROR "Cannot patch JUCE: ${target} compiles nothing from ${module}.")
    endif()
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${mirrored})
endfunction()

# Applies every patch above to this build: call once, after JUCE is found and the plug-in
# target exists.
function(kestrun_apply_juce_patches)
    set(headers "${CMAKE_BINARY_DIR}/juce_patched_headers")
    set(mirror "${CMAKE_BINARY_DIR}/juce_patched_modules")

    # 1. The channel mapping by reference.
    kestrun_write_patched_file(
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h"
        "${headers}/juce_audio_processors/format_types/juce_VST3Common.h"
        "const auto mapping = map[busIndex];"
        "const auto& mapping = map[busIndex];")
    target_include_directories(Kestrun_VST3 BEFORE PRIVATE "${headers}")

    # 2. One run loop entry per closing editor.
    set(wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    kestrun_mirror_juce_module(juce_audio_plugin_client "${mirror}" "VST3/juce_VST3_Wrapper.cpp")
    kestrun_write_patched_file("${JUCE_MODULES_DIR}/${wrapper}" "${mirror}/${wrapper}"
        "hostRunLoops.erase (runLoop);"
        "if (const auto one = hostRunLoops.find (runLoop); one != hostRunLoops.end()) hostRunLoops.erase (one);")
    kestrun_use_mirrored_sources(juce_audio_plugin_client_VST3 juce_audio_plugin_client "${mirror}")

    # 3 and 4. The edge table's overlapping copy and the GIF reader's first refill.
    set(edgeTable "geometry/juce_EdgeTable.cpp")
    set(gifLoader "image_formats/juce_GIFLoader.cpp")
    kestrun_mirror_juce_module(juce_graphics "${mirror}" "${edgeTable};${gifLoader}")
    kestrun_write_patched_file("${JUCE_MODULES_DIR}/juce_graphics/${edgeTable}"
        "${mirror}/juce_graphics/${edgeTable}"
        "memcpy (temp, src1, (size_t) srcNum1 * 2 * sizeof (int));"
        "memmove (temp, src1, (size_t) srcNum1 * 2 * sizeof (int));")
    kestrun_write_patched_file("${JUCE_MODULES_DIR}/juce_graphics/${gifLoader}"
        "${mirror}/juce_graphics/${gifLoader}"
        "buffer[0] = buffer [lastByteIndex - 2];"
        "if (lastByteIndex >= 2) buffer[0] = buffer [lastByteIndex - 2];"
        "buffer[1] = buffer [lastByteIndex - 1];"
        "if (lastByteIndex >= 2) buffer[1] = buffer [lastByteIndex - 1];")
    kestrun_use_mirrored_sources(juce_graphics juce_graphics "${mirror}")

    # 5. A window's colormap freed with the window.
    set(windowSystem "native/x11/juce_linux_XWindowSystem.cpp")
    kestrun_mirror_juce_module(juce_gui_basics "${mirror}" "${windowSystem}")
    kestrun_write_patched_file("${JUCE_MODULES_DIR}/juce_gui_basics/${windowSystem}"
        "${mirror}/juce_gui_basics/${windowSystem}"
        "peer->clearWindowAssociation();"
        "peer->clearWindowAssociation(); { XWindowAttributes created {}; if (X11Symbols::getInstance()->xGetWindowAttributes (display, windowH, &created) != 0 && created.colormap != None) X11Symbols::getInstance()->xFreeColormap (display, created.colormap); }")
    kestrun_use_mirrored_sources(juce_gui_basics juce_gui_basics "${mirror}")

    # 6. The embedded window's size answer after the window is gone.
    set(xembed "native/juce_linux_XEmbedComponent.cpp")
    kestrun_mirror_juce_module(juce_gui_extra "${mirror}" "${xembed}")
    kestrun_write_patched_file("${JUCE_MODULES_DIR}/juce_gui_extra/${xembed}"
        "${mirror}/juce_gui_extra/${xembed}"
        "[this] {componentMovedOrResized (owner, true, true)"
        "[safeOwner = Component::SafePointer<XEmbedComponent> (&owner)] { if (safeOwner != nullptr) safeOwner->pimpl->componentMovedOrResized (*safeOwner, true, true)")
    kestrun_use_mirrored_sources(juce_gui_extra juce_gui_extra "${mirror}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KESTRUN_PATCH_SOURCE)
    kestrun_write_patched_file("${KESTRUN_PATCH_SOURCE}" "${KESTRUN_PATCH_DESTINATION}"
        "${KESTRUN_PATCH_FIND}" "${KESTRUN_PATCH_REPLACE}")
endif()
