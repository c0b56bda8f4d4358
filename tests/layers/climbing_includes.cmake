# find_climbing_includes(RESULT ROOT): the includes of the sources under ROOT whose path climbs
# by "..", each as "file: include", the file relative to ROOT. An include such as
# "../game/card.h" is found beside the including file before any include path is searched, so
# it reaches a folder its layer does not see: no source may have one. The sources are those
# of the folders with a CMakeLists.txt at the top of ROOT (each layer, the tests and the
# benchmarks; never a build tree) and those at the top itself (main.cpp).
function(find_climbing_includes result root)
  file(GLOB entries LIST_DIRECTORIES true ${root}/*)
  set(sources "")
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      file(GLOB_RECURSE found ${entry}/*.c ${entry}/*.cc ${entry}/*.cpp ${entry}/*.h ${entry}/*.hpp)
      list(APPEND sources ${found})
    elseif(entry MATCHES "\\.(c|cc|cpp|h|hpp)$")
      list(APPEND sources ${entry})
    endif()
  endforeach()
  list(SORT sources)
  set(climbing "")
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      if(line MATCHES "include[ \t]*[<\"]([^>\"]*)[>\"]")
        set(path "${CMAKE_MATCH_1}")
        if(path MATCHES "(^|/)\\.\\.(/|$)")
          file(RELATIVE_PATH name ${root} ${source})
          list(APPEND climbing "${name}: ${path}")
        endif()
      endif()
    endforeach()
  endforeach()
  set(${result} "${climbing}" PARENT_SCOPE)
endfunction()
