# Translation catalogues. Every <folder>/<language>/<Domain>.po is checked and compiled by msgfmt into the
# build tree's locale folder as share/locale/<language>/LC_MESSAGES/<Domain>.mo, where programs and tests
# running from the build tree find them (foundation/Translate.h says where the programs look).

find_package(Gettext REQUIRED)

set(QV_BUILD_LOCALE_DIR "${CMAKE_BINARY_DIR}/share/locale")

# The folders the translation code knows at compile time: the build tree's and the installation's.
set_property(SOURCE "${CMAKE_SOURCE_DIR}/foundation/Translate.cpp" DIRECTORY "${CMAKE_SOURCE_DIR}/foundation"
             APPEND PROPERTY COMPILE_DEFINITIONS
             "QV_BUILD_LOCALE_DIR=\"${QV_BUILD_LOCALE_DIR}\""
             "QV_INSTALL_LOCALE_DIR=\"${CMAKE_INSTALL_FULL_LOCALEDIR}\"")

# qv_add_catalogues(<target> <folder> [INSTALL])
# A target that builds the catalogues of <folder>; with INSTALL they are also installed under the prefix.
function(qv_add_catalogues target folder)
    cmake_parse_arguments(ARG "INSTALL" "" "" ${ARGN})
    file(GLOB po_files CONFIGURE_DEPENDS "${folder}/*/*.po")
    set(outputs)
    foreach(po IN LISTS po_files)
        get_filename_component(domain "${po}" NAME_WE)
        get_filename_component(language_dir "${po}" DIRECTORY)
        get_filename_component(language "${language_dir}" NAME)
        set(mo_dir "${QV_BUILD_LOCALE_DIR}/${language}/LC_MESSAGES")
        add_custom_command(OUTPUT "${mo_dir}/${domain}.mo"
                           COMMAND ${CMAKE_COMMAND} -E make_directory "${mo_dir}"
                           COMMAND ${GETTEXT_MSGFMT_EXECUTABLE} --check-format --check-domain
                                   -o "${mo_dir}/${domain}.mo" "${po}"
                           DEPENDS "${po}"
                           COMMENT "Compiling catalogue ${language}/${domain}"
                           VERBATIM)
        list(APPEND outputs "${mo_dir}/${domain}.mo")
        if(ARG_INSTALL)
            install(FILES "${mo_dir}/${domain}.mo" DESTINATION "${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES")
        endif()
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

qv_add_catalogues(qv_catalogues "${CMAKE_SOURCE_DIR}/po" INSTALL)
