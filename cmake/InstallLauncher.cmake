# Lays the launcher: a symbolic link in the folder of commands to the program
# in its own folder, where it finds its videos. Run at install time, from the
# install rules or as a script (cmake -D... -P InstallLauncher.cmake):
#
#   CMAKE_INSTALL_PREFIX     the prefix of this install (cmake --install --prefix)
#   ZUDODI_LAUNCHER_DIR      the folder of commands, as configured (bin, /usr/bin, ...)
#   ZUDODI_LAUNCHER_PROGRAM  the installed program, as configured
#                            (lib/x86_64-linux-gnu/zudodi-cad-demo/zudodi-cad-demo, ...)
#   ZUDODI_LAUNCHER_STAGE    a folder of the build tree where the link is made first
#
# Either folder may be relative to the prefix or absolute (packaging macros
# pass an absolute libdir), so the link's text is worked out here, from the
# two absolute places, and never by joining "../" to a configured value. The
# link is made in the build tree and then installed like any other file, so it
# honours DESTDIR and lands in install_manifest.txt. No function here: the
# manifest is a variable of the install script's own scope.

foreach(_zudodi_var CMAKE_INSTALL_PREFIX ZUDODI_LAUNCHER_DIR ZUDODI_LAUNCHER_PROGRAM
                    ZUDODI_LAUNCHER_STAGE)
  if("${${_zudodi_var}}" STREQUAL "")
    message(FATAL_ERROR "InstallLauncher.cmake: ${_zudodi_var} is not set")
  endif()
endforeach()

cmake_path(ABSOLUTE_PATH ZUDODI_LAUNCHER_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           NORMALIZE OUTPUT_VARIABLE _zudodi_bindir)
cmake_path(ABSOLUTE_PATH ZUDODI_LAUNCHER_PROGRAM BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           NORMALIZE OUTPUT_VARIABLE _zudodi_program)
cmake_path(RELATIVE_PATH _zudodi_program BASE_DIRECTORY "${_zudodi_bindir}"
           OUTPUT_VARIABLE _zudodi_target)
cmake_path(GET _zudodi_program FILENAME _zudodi_name)

file(MAKE_DIRECTORY "${ZUDODI_LAUNCHER_STAGE}")
file(REMOVE "${ZUDODI_LAUNCHER_STAGE}/${_zudodi_name}")
file(CREATE_LINK "${_zudodi_target}" "${ZUDODI_LAUNCHER_STAGE}/${_zudodi_name}" SYMBOLIC)
file(INSTALL DESTINATION "${_zudodi_bindir}" TYPE FILE
     FILES "${ZUDODI_LAUNCHER_STAGE}/${_zudodi_name}")
