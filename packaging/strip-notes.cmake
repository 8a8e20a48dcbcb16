# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on the installed tree before it is packed: takes the .comment
# and .note sections (the compiler's name and version) out of the programs,
# which the stripping at install leaves in; the build id stays.
find_program(strip_program NAMES strip REQUIRED)
file(GLOB_RECURSE candidates LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS candidates)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46") # an ELF file
    execute_process(COMMAND "${strip_program}" --remove-section=.comment --remove-section=.note "${file}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "strip failed on ${file}")
    endif()
  endif()
endforeach()
