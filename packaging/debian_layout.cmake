# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on its staging trees before it packs the .debs: Debian's zsh
# reads the completions of packages from vendor-completions, not from
# upstream zsh's site-functions, where a plain install puts them.
file(GLOB_RECURSE nimbrel_staged LIST_DIRECTORIES true
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder ${nimbrel_staged})
  if(IS_DIRECTORY "${folder}" AND folder MATCHES "/share/zsh/site-functions$")
    get_filename_component(zsh_folder "${folder}" DIRECTORY)
    file(RENAME "${folder}" "${zsh_folder}/vendor-completions")
  endif()
endforeach()
