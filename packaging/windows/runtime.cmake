# What Corvane.exe needs beside it on a Windows machine without Qt: Qt's DLLs, the platform and style plugins Qt
# loads at start-up, the MinGW runtime, and the licences of all of it. Everything goes into the top of the folder.

install(FILES
    $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
    DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# GCC's own runtime: the compiler knows where its DLLs are.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
            message(FATAL_ERROR "The compiler does not know where ${dll} is")
        endif()
        install(FILES ${dll_path} DESTINATION .)
    endforeach()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/Qt-LGPL-3.0.txt DESTINATION .)

# Where this Qt came from, written next to it when it was built; Qt's licence asks that users can tell.
set(CORVANE_QT_BUILD_NOTE "${QT6_INSTALL_PREFIX}/corvane-qt-build.txt" CACHE FILEPATH
    "Text naming the source and configure options of the Qt that is shipped")
if(EXISTS "${CORVANE_QT_BUILD_NOTE}")
    install(FILES ${CORVANE_QT_BUILD_NOTE} DESTINATION . RENAME Qt-BUILD.txt)
else()
    message(WARNING "No note on how Qt was built at ${CORVANE_QT_BUILD_NOTE}: the package will lack Qt-BUILD.txt")
endif()
