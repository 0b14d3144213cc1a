# qvn_layer_headers(target PUBLIC|INTERFACE prefix [FOLDER folder]): the
# target's headers (in FOLDER, default the calling folder) are included as
# "prefix/Header.h". The include root holds only that one layer, so code sees
# the headers of the libraries it links and no others: a wrong-way include
# does not build.
function(qvn_layer_headers target scope prefix)
  cmake_parse_arguments(L "" "FOLDER" "" ${ARGN})
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(L_FOLDER)
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${L_FOLDER})
  endif()
  set(layer_root ${CMAKE_BINARY_DIR}/layers/${prefix})
  file(MAKE_DIRECTORY ${layer_root})
  file(CREATE_LINK ${folder} ${layer_root}/${prefix} SYMBOLIC)
  target_include_directories(${target} ${scope} ${layer_root})
endfunction()
