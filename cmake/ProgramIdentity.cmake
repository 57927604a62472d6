# Gives a shipped Windows program its application manifest and German version information, and
# puts it on the list of programs the release holds (target pelvaro_release_programs, file
# shipped-programs.txt in the build folder, one path a line; scripts/release.sh reads it).
# The version is the project's (project() in the top-level CMakeLists.txt), the one place it is
# set. Usage: pelvaro_program_identity(<target> DESCRIPTION "<German file description>")
function(pelvaro_program_identity target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
    if(NOT arg_DESCRIPTION)
        message(FATAL_ERROR "pelvaro_program_identity(${target}) needs a DESCRIPTION")
    endif()
    set(PELVARO_PROGRAM_NAME ${target})
    set(PELVARO_PROGRAM_FILE ${target}.exe)
    set(PELVARO_PROGRAM_DESCRIPTION "${arg_DESCRIPTION}")
    foreach(part MAJOR MINOR PATCH TWEAK)
        if("${PROJECT_VERSION_${part}}" STREQUAL "")
            set(version_${part} 0)
        else()
            set(version_${part} ${PROJECT_VERSION_${part}})
        endif()
    endforeach()
    set(PELVARO_VERSION_QUAD "${version_MAJOR},${version_MINOR},${version_PATCH},${version_TWEAK}")
    set(PELVARO_VERSION_QUAD_DOTTED
        "${version_MAJOR}.${version_MINOR}.${version_PATCH}.${version_TWEAK}")

    set(identity_dir ${CMAKE_BINARY_DIR}/identity/${target})
    set(PELVARO_PROGRAM_MANIFEST ${identity_dir}/${target}.exe.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/res/identity/program.manifest.in
                   ${PELVARO_PROGRAM_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/res/identity/program-identity.rc.in
                   ${identity_dir}/program-identity.rc @ONLY)
    set_source_files_properties(${identity_dir}/program-identity.rc PROPERTIES
        OBJECT_DEPENDS ${PELVARO_PROGRAM_MANIFEST})
    target_sources(${target} PRIVATE ${identity_dir}/program-identity.rc)

    set_property(GLOBAL APPEND PROPERTY PELVARO_SHIPPED_PROGRAMS ${target})
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every program is known.
function(pelvaro_release_program_list)
    get_property(programs GLOBAL PROPERTY PELVARO_SHIPPED_PROGRAMS)
    if(NOT programs)
        return()
    endif()
    add_custom_target(pelvaro_release_programs DEPENDS ${programs})
    set(paths)
    foreach(program ${programs})
        list(APPEND paths "$<TARGET_FILE:${program}>")
    endforeach()
    list(JOIN paths "\n" lines)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/shipped-programs.txt CONTENT "${lines}\n")
endfunction()
