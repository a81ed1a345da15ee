# The Debian package quorix (cpack -G DEB in the build directory; tools/package.sh builds
# it with Debian's build flags): the programs in /usr/bin, the manual pages, the
# documentation with Debian's copyright file and changelogs in /usr/share/doc/quorix, the
# transfer programs' wrappers and the example files in /usr/share/quorix/contrib. The
# copyright file is made from LICENSE and the Debian changelog from CHANGELOG.md. The
# package is Debian revision 1 of the upstream version (quorix_1.0.0-1_amd64.deb).

set(QUORIX_PACKAGE_MAINTAINER "The Quorix authors <quorix@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
# The Debian revision: the package is the upstream version's first packaging.
set(QUORIX_DEBIAN_REVISION 1)
set(generated ${CMAKE_BINARY_DIR}/generated/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
                                                               ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# copyright, in Debian's machine-readable form: the licence text of LICENSE below its
# copyright line, each line indented by one blank and an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(copyright_holder "")
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(copyright_holder "${CMAKE_MATCH_1}")
  elseif(copyright_holder AND line STREQUAL "")
    string(APPEND license_text " .\n")
  elseif(copyright_holder)
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_text "${license_text}")
if(NOT copyright_holder)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
endif()
file(WRITE ${generated}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quorix

Files: *
Copyright: ${copyright_holder}
License: Expat
Comment: The MIT licence, in the root directory of the source as LICENSE.

License: Expat
${license_text}")

# changelog, in Debian's form: each "## VERSION (YYYY-MM-DD)" entry of CHANGELOG.md with
# its "- " items (their lines indented by two more), newest first, dated at midnight UTC.
function(rfc2822_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" ok "${iso}")
  if(NOT ok)
    message(FATAL_ERROR "CHANGELOG.md: \"${iso}\" is not a date YYYY-MM-DD")
  endif()
  set(day ${CMAKE_MATCH_3})
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  # The weekday by Zeller's congruence (0 is Saturday), January and February counted as
  # months 13 and 14 of the year before.
  set(zy ${y})
  set(zm ${m})
  if(m LESS 3)
    math(EXPR zy "${y} - 1")
    math(EXPR zm "${m} + 12")
  endif()
  math(EXPR h "(${d} + (13 * (${zm} + 1)) / 5 + ${zy} + ${zy} / 4 - ${zy} / 100 + ${zy} / 400) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${h} weekday)
  math(EXPR month_index "${m} - 1")
  list(GET months ${month_index} month)
  set(${out} "${weekday}, ${day} ${month} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog_lines)
set(debian_changelog "")
set(entry_date "")
set(entries 0)
macro(close_entry)
  if(entry_date)
    rfc2822_date(${entry_date} date)
    string(APPEND debian_changelog "\n -- ${QUORIX_PACKAGE_MAINTAINER}  ${date}\n")
  endif()
endmacro()
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([0-9][^ ]*) \\(([^)]*)\\)$")
    close_entry()
    if(entries GREATER 0)
      string(APPEND debian_changelog "\n")
    endif()
    math(EXPR entries "${entries} + 1")
    set(entry_date ${CMAKE_MATCH_2})
    string(APPEND debian_changelog
           "quorix (${CMAKE_MATCH_1}-${QUORIX_DEBIAN_REVISION}) unstable; urgency=medium\n\n")
  elseif(entry_date AND line MATCHES "^- (.*)$")
    string(APPEND debian_changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(entry_date AND line MATCHES "^  +([^ ].*)$")
    string(APPEND debian_changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()
if(NOT debian_changelog MATCHES "^quorix \\(${PROJECT_VERSION}-${QUORIX_DEBIAN_REVISION}\\) ")
  message(FATAL_ERROR "CHANGELOG.md: its newest entry is not \"## ${PROJECT_VERSION} (YYYY-MM-DD)\"")
endif()
# The package is not native (it has a Debian revision): its Debian changelog is
# changelog.Debian.gz, and the upstream changelog, CHANGELOG.md as it is, changelog.gz.
file(WRITE ${generated}/changelog.Debian "${debian_changelog}")
foreach(pair "changelog.Debian;${generated}/changelog.Debian"
             "changelog;${PROJECT_SOURCE_DIR}/CHANGELOG.md")
  list(GET pair 0 name)
  list(GET pair 1 source)
  execute_process(COMMAND gzip -9n -c ${source}
                  OUTPUT_FILE ${generated}/${name}.gz RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endforeach()
install(FILES ${generated}/copyright ${generated}/changelog.Debian.gz ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package is not one of the Debian archive's, so its first revision closes no ITP bug
# (lintian's initial-upload-closes-no-bugs, which says so itself).
file(WRITE ${generated}/lintian-overrides
     "# Not a package of the Debian archive: there is no ITP bug for its first upload to close.\n"
     "quorix: initial-upload-closes-no-bugs\n")
install(FILES ${generated}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME quorix)

# The installed programs without their .comment section (the compilers' version notes of
# every object linked in, which no one running them needs; lintian asks for it gone). Run
# after every program's own install rule: this file is included after the folders.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "no objcopy: the package's programs would keep their .comment section")
endif()
foreach(program quorix10 qrixcfg mkbbs modemsim)
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
    \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}
    RESULT_VARIABLE removed)
  if(NOT removed EQUAL 0)
    message(FATAL_ERROR \"objcopy could not remove the .comment section of ${program}\")
  endif()")
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORIX_DEBIAN_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "callback verifier door for a dial-up KIV BBS")
set(CPACK_PACKAGE_DESCRIPTION
    "A new caller who wants full access picks the door quorix10 from the BBS. The
door confirms and screens the caller's phone number, hangs up, calls the number
back through the modem, asks for the caller's password, and raises the caller's
access in the BBS's own user file. qrixcfg is the sysop's editor for the door's
options. Both are DOS programs rebuilt for Linux, byte for byte with the BBS's
files, with the modem on a serial port or a network serial port (RFC 2217).
modemsim (a modem and a scripted caller) and mkbbs (a sample BBS) help to try
a configuration before going live.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS lrzsz)
include(CPack)
