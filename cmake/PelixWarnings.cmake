# Warnings as errors on our own code only: call pelix_warnings(target).
# GCC 12's flow-based checks (array-bounds, stringop-*, restrict) report
# inlined standard-library copies that cannot overrun in optimised builds;
# they stay visible as warnings there but do not fail the build.
function(pelix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-error=array-bounds -Wno-error=stringop-overflow
                               -Wno-error=stringop-overread -Wno-error=restrict>)
  endif()
endfunction()

# Adds every .cpp of a folder (non-recursive) to a static library with our
# warnings. New source files are picked up at the next build.
function(pelix_library target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${_empty} "// no sources yet\n")
    set(_srcs ${_empty})
  endif()
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  pelix_warnings(${target})
endfunction()
