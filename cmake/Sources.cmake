# Engine sources: basics/ (what engine/ and core/ stand on), engine/ and the GUI-free part of
# core/. App sources: the processor and its parameters, kit/ and editor/.
set(KESTRUN_APP_CORE_FILES
    core/processor.cpp
    core/block_processing.cpp
    core/signal_chain.cpp)

file(GLOB KESTRUN_CORE_ALL CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/*.cpp)
file(GLOB KESTRUN_BASICS_DIR CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/basics/*.cpp)
file(GLOB KESTRUN_ENGINE_DIR CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/engine/*.cpp)
file(GLOB KESTRUN_KIT_DIR CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/kit/*.cpp)
file(GLOB KESTRUN_EDITOR_DIR CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp)

set(KESTRUN_APP_SOURCES ${KESTRUN_KIT_DIR} ${KESTRUN_EDITOR_DIR})
set(KESTRUN_ENGINE_SOURCES ${KESTRUN_BASICS_DIR} ${KESTRUN_ENGINE_DIR})
foreach(f ${KESTRUN_CORE_ALL})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
    if(rel IN_LIST KESTRUN_APP_CORE_FILES)
        list(APPEND KESTRUN_APP_SOURCES ${f})
    else()
        list(APPEND KESTRUN_ENGINE_SOURCES ${f})
    endif()
endforeach()

# The spectral engine's per-bin loops vectorise only when the compiler may evaluate both sides of
# a selection and call sqrt without errno: neither option changes a single result (no code here
# reads errno or floating-point exception flags). Nothing here uses -ffast-math. They go in
# COMPILE_FLAGS: the warnings-as-errors step (cmake/OwnSourcesStrict.cmake) sets every own
# file's COMPILE_OPTIONS and would drop them from there.
set_source_files_properties(
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/stft_kernels.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/spectral_processing.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/stft.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/stft_hops.cpp
    PROPERTIES COMPILE_FLAGS "-fno-trapping-math -fno-math-errno")
