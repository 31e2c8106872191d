# Wine for the Windows test build: one private prefix under the build folder, made once per
# ctest run by the fixture "wineprefix", with a wineserver that stays up for the whole run.
#
# The prefix runs with the Japanese locale so that its ANSI code page is 932, as on the
# hosts the suite is made for: CP932 text goes through the registry, file names and the
# console unchanged. The locale is compiled into the build folder (LOCPATH), so the machine's
# own locale set does not matter; it needs the locale sources of Debian's "locales" package.
#
# Also run as a script:  cmake -DACTION=setup|cleanup -DPREFIX=... -DLOCALES=... -DRUN=...
#                              -DSERVER=... -P wine.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  set(ENV{WINEPREFIX} "${PREFIX}")
  set(ENV{WINEDEBUG} "-all")
  set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
  set(ENV{LOCPATH} "${LOCALES}")
  set(ENV{LC_ALL} "ja_JP.UTF-8")
  set(ENV{LANG} "ja_JP.UTF-8")

  if(ACTION STREQUAL "cleanup")
    execute_process(COMMAND ${SERVER} -k RESULT_VARIABLE rc)
    # Nothing running is no failure: the server may have gone already.
    return()
  endif()

  if(NOT EXISTS "${LOCALES}/ja_JP.UTF-8/LC_CTYPE")
    file(MAKE_DIRECTORY "${LOCALES}")
    execute_process(COMMAND localedef -i ja_JP -f UTF-8 "${LOCALES}/ja_JP.UTF-8"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT EXISTS "${LOCALES}/ja_JP.UTF-8/LC_CTYPE")
      message(FATAL_ERROR "cannot compile the ja_JP.UTF-8 locale (localedef ${rc}): ${out}\n"
                          "Install the Debian package \"locales\".")
    endif()
  endif()

  # The server first, so wineboot and every test talk to the same long-lived one; it needs
  # the prefix folder to exist.
  file(MAKE_DIRECTORY "${PREFIX}")
  execute_process(COMMAND ${SERVER} -p RESULT_VARIABLE rc
                  OUTPUT_FILE "${PREFIX}.server.log" ERROR_FILE "${PREFIX}.server.log")
  # 2: a server for this prefix runs already, which is as good.
  if(NOT rc EQUAL 0 AND NOT rc EQUAL 2)
    file(READ "${PREFIX}.server.log" log)
    message(FATAL_ERROR "wineserver -p failed (${rc}): ${log}")
  endif()
  # wineboot leaves the prefix's services running under the persistent server, and they
  # inherit the standard handles: output goes to files, never to a pipe that ctest or this
  # script would wait on until the services end.
  execute_process(COMMAND ${RUN} wineboot -i RESULT_VARIABLE rc INPUT_FILE /dev/null
                  OUTPUT_FILE "${PREFIX}.boot.log" ERROR_FILE "${PREFIX}.boot.log")
  # The registry files appear only when the server saves them: the query below proves it.
  if(NOT rc EQUAL 0)
    file(READ "${PREFIX}.boot.log" log)
    message(FATAL_ERROR "wineboot failed (${rc}): ${log}")
  endif()
  # Windows 10, like the simulated host's default. Programs without the manifest would be
  # told 6.2, so the version tests also prove that the manifest is linked in.
  execute_process(COMMAND ${RUN} reg add "HKCU\\Software\\Wine" /v Version /t REG_SZ /d win10 /f
                  RESULT_VARIABLE rc INPUT_FILE /dev/null
                  OUTPUT_FILE "${PREFIX}.version.log" ERROR_FILE "${PREFIX}.version.log")
  if(NOT rc EQUAL 0)
    file(READ "${PREFIX}.version.log" log)
    message(FATAL_ERROR "cannot set the prefix's Windows version (${rc}): ${log}")
  endif()
  # Keys a test host left behind when its program died: the tests expect them absent. The
  # test programs keep them in the registry view of their build: 32-bit (WoW64) or 64-bit.
  foreach(key "SOFTWARE\\Tavrino" "SOFTWARE\\Vx" "SOFTWARE\\VxAuditTest")
    execute_process(COMMAND ${RUN} reg delete "HKLM\\${key}" /reg:${VIEW} /f INPUT_FILE /dev/null
                    OUTPUT_QUIET ERROR_QUIET)
  endforeach()
  # Ready when the prefix answers, and with the ANSI code page the tests rely on.
  execute_process(COMMAND ${RUN} reg query "HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage" /v ACP
                  RESULT_VARIABLE rc INPUT_FILE /dev/null
                  OUTPUT_FILE "${PREFIX}.acp.log" ERROR_FILE "${PREFIX}.acp.log")
  file(READ "${PREFIX}.acp.log" out)
  if(NOT out MATCHES "ACP[ \t]+REG_SZ[ \t]+932")
    message(FATAL_ERROR "the prefix does not run with code page 932 (${rc}): ${out}")
  endif()
  return()
endif()

find_program(VX_WINESERVER NAMES wineserver wineserver64
             PATHS /usr/lib/wine /usr/lib/wine64 NO_CMAKE_FIND_ROOT_PATH)
if(NOT VX_WINESERVER)
  set(VX_WINESERVER wineserver)
endif()

set(VX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(VX_WINELOCALES ${CMAKE_BINARY_DIR}/wine-locales)
set(VX_WINE_ENV
    "WINEPREFIX=${VX_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml="
    "LOCPATH=${VX_WINELOCALES}" "LC_ALL=ja_JP.UTF-8" "LANG=ja_JP.UTF-8")

math(EXPR vx_wine_view "${CMAKE_SIZEOF_VOID_P} * 8")
set(vx_wine_script_args
    -DPREFIX=${VX_WINEPREFIX} -DLOCALES=${VX_WINELOCALES}
    -DRUN=${PROJECT_SOURCE_DIR}/scripts/wine-run -DSERVER=${VX_WINESERVER} -DVIEW=${vx_wine_view}
    -P ${CMAKE_CURRENT_LIST_FILE})
add_test(NAME wineprefix_setup COMMAND ${CMAKE_COMMAND} -DACTION=setup ${vx_wine_script_args})
add_test(NAME wineprefix_cleanup COMMAND ${CMAKE_COMMAND} -DACTION=cleanup ${vx_wine_script_args})
set_tests_properties(wineprefix_setup PROPERTIES FIXTURES_SETUP wineprefix TIMEOUT 600)
set_tests_properties(wineprefix_cleanup PROPERTIES FIXTURES_CLEANUP wineprefix)

# vx_wine_test(test...): a test that runs a Windows program through Wine; it needs the prefix.
# The test hosts of all test programs take turns on the prefix's one registry, so a hung
# program holds up the others: ten minutes end it rather than ctest's default 25.
function(vx_wine_test)
  set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT "${VX_WINE_ENV}"
                       FIXTURES_REQUIRED wineprefix TIMEOUT 600)
endfunction()
