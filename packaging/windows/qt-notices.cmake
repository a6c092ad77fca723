# Writes the notices of the third-party code that Qt compiles into the DLLs and plugins that the Windows package
# ships, from the attribution files that Qt keeps beside that code, with where each one's source is.
#   cmake -DSOURCE=<unpacked qtbase> -DPACKAGE="<Debian source package and version>" -DOUTPUT=<file> -P qt-notices.cmake
cmake_minimum_required(VERSION 3.21)
foreach(variable SOURCE PACKAGE OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "qt-notices: ${variable} is not set")
    endif()
endforeach()

# Qt Core, Gui and Widgets, and the Windows platform and style plugins; not what only other systems, other modules
# or plugins that are not shipped compile.
file(GLOB_RECURSE attributions RELATIVE "${SOURCE}"
    "${SOURCE}/src/3rdparty/*/qt_attribution.json"
    "${SOURCE}/src/corelib/*/qt_attribution.json"
    "${SOURCE}/src/gui/*/qt_attribution.json"
    "${SOURCE}/src/widgets/*/qt_attribution.json"
    "${SOURCE}/src/plugins/platforms/windows/*/qt_attribution.json"
    "${SOURCE}/src/plugins/styles/*/qt_attribution.json")
list(FILTER attributions EXCLUDE REGEX "/(xkbcommon|xcb|wintab|libjpeg|forkfd|gradle|pixman|libpsl|gradientgen|glib|wasm|mtdev|libinput|tslib|vkspecs|VulkanMemoryAllocator|android|darwin|mac|ios)/")
list(SORT attributions)

function(json_text out json key)
    string(JSON type ERROR_VARIABLE missing TYPE "${json}" ${key})
    set(text "")
    if(type STREQUAL "ARRAY")
        string(JSON count LENGTH "${json}" ${key})
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            string(JSON item GET "${json}" ${key} ${i})
            string(APPEND text "${item}\n")
        endforeach()
    elseif(type)
        string(JSON text GET "${json}" ${key})
    endif()
    string(STRIP "${text}" text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(append_entry entry folder)
    json_text(name "${entry}" Name)
    json_text(version "${entry}" Version)
    json_text(license "${entry}" License)
    json_text(copyright "${entry}" Copyright)
    json_text(homepage "${entry}" Homepage)
    json_text(files "${entry}" LicenseFile)
    set(text "\n================================================================================\n"
        "${name} ${version}\nLicence: ${license}\nSource: ${folder} in the Debian source package ${PACKAGE}")
    if(homepage)
        string(APPEND text "; upstream ${homepage}")
    endif()
    string(APPEND text "\n\n${copyright}\n")
    file(APPEND "${OUTPUT}" ${text})
    string(REPLACE "\n" ";" files "${files}")
    foreach(file IN LISTS files)
        if(EXISTS "${SOURCE}/${folder}/${file}")
            file(READ "${SOURCE}/${folder}/${file}" licence)
            file(APPEND "${OUTPUT}" "\n${licence}")
        endif()
    endforeach()
endfunction()

# Written piece by piece: the texts hold semicolons, which CMake's lists would take apart.
file(WRITE "${OUTPUT}" "")
foreach(attribution IN LISTS attributions)
    file(READ "${SOURCE}/${attribution}" document)
    get_filename_component(folder "${attribution}" DIRECTORY)
    string(JSON type ERROR_VARIABLE invalid TYPE "${document}")
    if(invalid)
        # A few are not strict JSON (a line break inside a string): they read well as they are.
        file(APPEND "${OUTPUT}" "\n================================================================================\n"
             "Source: ${folder} in the Debian source package ${PACKAGE}\n\n" "${document}")
    elseif(type STREQUAL "ARRAY")
        string(JSON count LENGTH "${document}")
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            string(JSON entry GET "${document}" ${i})
            append_entry("${entry}" "${folder}")
        endforeach()
    else()
        append_entry("${document}" "${folder}")
    endif()
endforeach()
