# Tests of the layers (see Layers.cmake): small sources compiled in a target's place, which must fail where they
# include a header of a target it does not link, and small sources given to the build's own check in a target's
# place, for what the compiler cannot see.

set(CORVANE_PROBE_DIR ${PROJECT_BINARY_DIR}/layers/probes)

# `text` as a regular expression that matches it.
function(_corvane_literal text out)
    foreach(special IN ITEMS "\\" . + * ? ^ $ | "(" ")" "[" "]")
        string(REPLACE "${special}" "\\${special}" text "${text}")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A test that compiles `include` in the place of `target`: with its include folders and the build's flags. With
# MISSING, it passes only when the compiler cannot find that header; without, only when the source compiles.
function(_corvane_compile_probe test target include)
    cmake_parse_arguments(PARSE_ARGV 3 probe "" "MISSING" "")
    set(source ${CORVANE_PROBE_DIR}/${test}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include ${include}\n" @ONLY)
    add_library(${test} OBJECT EXCLUDE_FROM_ALL ${source})
    set_target_properties(${test} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_include_directories(${test} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_link_libraries(${test} PRIVATE corvane_build_flags)
    add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --config $<CONFIG> --target ${test})
    # One build at a time in the build folder.
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK corvane_build_folder TIMEOUT 120)
    if(probe_MISSING)
        _corvane_literal(${probe_MISSING} header)
        set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION
            "${header}: No such file;Cannot open include file: '${header}';'${header}' file not found")
    endif()
endfunction()

# A test that gives the build's check a source with `include` in the place of `target`; it passes only when the check
# fails with `fault`.
function(_corvane_check_probe test target include fault)
    set(source ${CORVANE_PROBE_DIR}/${test}.cpp)
    set(rules ${CORVANE_PROBE_DIR}/${test}.cmake)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include ${include}\n" @ONLY)
    _corvane_reach(${target} reach)
    file(WRITE ${rules} "include(${PROJECT_BINARY_DIR}/layers/rules.cmake)\n"
        "list(APPEND CORVANE_LAYER_TARGETS ${test})\n"
        "set(CORVANE_LAYER_${test}_FILES \"${source}\")\n"
        "set(CORVANE_LAYER_${test}_REACH \"${test};${reach}\")\n")
    add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSTAMP=${CORVANE_PROBE_DIR}/${test}.checked
        -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check-layers.cmake)
    _corvane_literal("${fault}" expected)
    set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}" TIMEOUT 120)
endfunction()

function(corvane_layer_tests)
    # The file layer finds its own headers, in either form, and no engine's.
    _corvane_compile_probe(layers_files_own corvane_files "\"files/fileio.h\"\n#include <files/failure.h>")
    _corvane_compile_probe(layers_files_join_quoted corvane_files "\"join/joinfiles.h\"" MISSING join/joinfiles.h)
    _corvane_compile_probe(layers_files_join_angled corvane_files "<join/joinfiles.h>" MISSING join/joinfiles.h)
    # An engine does not find its panel, which shares its folder; a control not the window.
    _corvane_compile_probe(layers_join_panel corvane_join "\"join/joinpanel.h\"" MISSING join/joinpanel.h)
    _corvane_compile_probe(layers_split_panel corvane_split "<split/splitpanel.h>" MISSING split/splitpanel.h)
    _corvane_compile_probe(layers_controls_window corvane_controls "\"app/mainwindow.h\"" MISSING app/mainwindow.h)

    # What the compiler would find: a relative path to the panel's header, from the source and from a folder, and a
    # file of the project that no target lists.
    cmake_path(RELATIVE_PATH PROJECT_SOURCE_DIR BASE_DIRECTORY ${CORVANE_PROBE_DIR} OUTPUT_VARIABLE root)
    cmake_path(APPEND root "")
    _corvane_check_probe(layers_check_relative corvane_join "\"${root}join/joinpanel.h\""
        "(layers_check_relative) includes \"${root}join/joinpanel.h\" of corvane_joinpanel, which it does not link")
    _corvane_check_probe(layers_check_angled corvane_join "<../corvane_joinpanel/join/joinpanel.h>"
        "includes <../corvane_joinpanel/join/joinpanel.h> of corvane_joinpanel, which it does not link")
    _corvane_check_probe(layers_check_unlisted corvane_files "\"${root}app/identity.h.in\""
        "includes \"${root}app/identity.h.in\", which no target lists")
endfunction()
