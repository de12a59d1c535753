# Makes warnings errors in the project's own source files, and in no other file our targets
# compile. Call it once, at the end of the top-level CMakeLists.txt: a source file's properties
# belong to one CMake folder, so they are set in every folder added by then.

function(kestrun_collect_build_folders folder result)
    set(folders ${folder})
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(child ${children})
        kestrun_collect_build_folders(${child} below)
        list(APPEND folders ${below})
    endforeach()
    set(${result} ${folders} PARENT_SCOPE)
endfunction()

function(kestrun_make_own_warnings_errors)
    set(own_folders basics core engine kit editor tests bench tools)
    set(patterns)
    foreach(folder ${own_folders})
        list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    endforeach()
    file(GLOB_RECURSE own_sources CONFIGURE_DEPENDS ${patterns})
    if(NOT own_sources)
        message(FATAL_ERROR "No sources found under ${own_folders}: the warning check would cover nothing")
    endif()
    kestrun_collect_build_folders(${PROJECT_SOURCE_DIR} build_folders)
    set_source_files_properties(${own_sources} DIRECTORY ${build_folders}
        PROPERTIES COMPILE_OPTIONS -Werror)
endfunction()
