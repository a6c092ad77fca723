# What Corvane.exe needs beside it on a Windows machine without Qt: Qt's DLLs, the platform and style plugins Qt
# loads at start-up, the MinGW runtime, and the licences and notices of all of it. Everything goes into the top of the
# folder, and every DLL and executable in it is stripped.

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

# The notices of what the folder carries besides Corvane and Qt itself: the code compiled into Qt's DLLs, collected
# from Qt's source when it was built, and the MinGW-w64 and GCC runtime, from the Debian packages they come from.
set(CORVANE_QT_NOTICES "${QT6_INSTALL_PREFIX}/corvane-qt-notices.txt" CACHE FILEPATH
    "Notices of the third-party code compiled into the Qt that is shipped")
set(third_party ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt)
file(WRITE ${third_party}
    "Corvane for Windows carries, besides Corvane itself (LICENSE.txt) and Qt (Qt-LGPL-3.0.txt, Qt-BUILD.txt), the\n"
    "code named below. Each part gives its licence, its notices and where its source is.\n")
if(EXISTS "${CORVANE_QT_NOTICES}")
    file(READ "${CORVANE_QT_NOTICES}" notices)
    file(APPEND ${third_party} "\n\nPART 1. Compiled into Qt's DLLs (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll) and plugins\n"
         "${notices}")
else()
    message(WARNING "No notices of Qt's third-party code at ${CORVANE_QT_NOTICES}: THIRD-PARTY.txt will lack them")
endif()
set(part 2)
foreach(entry "mingw-w64-common|mingw-w64|the MinGW-w64 runtime: its start-up code in every executable, and winpthreads (libwinpthread-1.dll)"
              "gcc-mingw-w64-base|gcc-mingw-w64|GCC's runtime libraries (libgcc_s_seh-1.dll, libstdc++-6.dll), under the GCC Runtime Library Exception")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 package)
    list(GET entry 1 source_package)
    list(GET entry 2 what)
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                    OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyright})
        message(FATAL_ERROR "No copyright file of ${package} at ${copyright}")
    endif()
    file(READ ${copyright} text)
    file(APPEND ${third_party} "\n\nPART ${part}. ${what}\n"
         "Source: the Debian source package ${source_package}, version ${version} (apt-get source ${source_package}=${version})\n"
         "================================================================================\n${text}")
    math(EXPR part "${part} + 1")
endforeach()
install(FILES ${third_party} DESTINATION .)

# Debug sections double the folder's size and tell a user nothing. Only the files installed here are stripped.
set(binaries $<TARGET_FILE_NAME:Corvane> $<TARGET_FILE_NAME:Qt6::Core> $<TARGET_FILE_NAME:Qt6::Gui>
    $<TARGET_FILE_NAME:Qt6::Widgets> platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>
    styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND binaries libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
endif()
install(CODE "
    foreach(binary ${binaries})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")

# The identity for the scripts that check and pack the build (build.sh), so that they write no version by hand.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/corvane-identity.sh CONTENT
"product='${CORVANE_PRODUCT_NAME}'
version='${CORVANE_FILE_VERSION}'
version_numbers='${CORVANE_FILE_VERSION_NUMBERS}'
package='${CPACK_PACKAGE_FILE_NAME}'
summary='${CORVANE_SUMMARY}'
")
