# SPDX-License-Identifier: MIT
# Removes the files an install put in place, as its manifest lists them (-DMANIFEST=...), under
# the same DESTDIR, then the folders of pexom's data folder that are left empty. Nothing else
# is removed: the user's settings, lists and cache folders are never in the manifest, and a
# folder still holding anything (a cache folder put inside the data folder, say) stays with
# what it holds.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "uninstall: no ${MANIFEST}; install first")
endif()
# The manifest names the files without DESTDIR, as an install with the same DESTDIR put them.
file(STRINGS "${MANIFEST}" listed)
set(files "")
foreach(file IN LISTS listed)
    list(APPEND files "$ENV{DESTDIR}${file}")
endforeach()
set(data "")
set(folders "")
foreach(file IN LISTS files)
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    list(APPEND folders "${folder}")
    if(file MATCHES "^(.*/pexom)/help/pexom\\.html$")
        set(data "${CMAKE_MATCH_1}")
    endif()
endforeach()
# Only the data folder is pexom's alone; share/applications and the like belong to every
# program.
if(data)
    list(REMOVE_DUPLICATES folders)
    foreach(folder IN LISTS folders)
        while(TRUE)
            string(FIND "${folder}/" "${data}/" at)
            if(NOT at EQUAL 0)
                break()
            endif()
            file(GLOB left "${folder}/*" "${folder}/.*")
            if(left)
                break()
            endif()
            message(STATUS "Removing ${folder}/")
            file(REMOVE_RECURSE "${folder}")
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()
endif()
