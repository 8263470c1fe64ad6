# The format icon artwork, drawn at build time by tools/make_icons.py: the
# .ico files and their resource lines for the Windows DLL, and the same
# pictures as a header for the engine (the icon fallback on every platform).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(FENWIX_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(FENWIX_ICON_DIR ${FENWIX_GENERATED_DIR}/icons)
set(FENWIX_ICON_FILES ${FENWIX_ICON_DIR}/formaticonart.h ${FENWIX_ICON_DIR}/icons.rc)
foreach(number RANGE 1 31)
  string(LENGTH "${number}" digits)
  if(digits EQUAL 1)
    set(number "00${number}")
  else()
    set(number "0${number}")
  endif()
  list(APPEND FENWIX_ICON_FILES ${FENWIX_ICON_DIR}/ICO_${number}.ico)
endforeach()

add_custom_command(
  OUTPUT ${FENWIX_ICON_FILES}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_icons.py ${FENWIX_ICON_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_icons.py
  COMMENT "Drawing the format icons"
  VERBATIM)
add_custom_target(fenwix_icons DEPENDS ${FENWIX_ICON_FILES})

target_sources(fenwix_render PRIVATE ${FENWIX_ICON_DIR}/formaticonart.h)
target_include_directories(fenwix_render PRIVATE ${FENWIX_ICON_DIR})
add_dependencies(fenwix_render fenwix_icons)
