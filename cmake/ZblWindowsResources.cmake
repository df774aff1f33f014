# The Windows program's resources: its icon (every size of the one SVG in a .ico, made with icotool)
# and its version information, compiled into the executable by the resource compiler.
include("${CMAKE_CURRENT_LIST_DIR}/ZblIcon.cmake")

find_program(ZBL_ICOTOOL icotool)
if(NOT ZBL_ICOTOOL)
  message(FATAL_ERROR "icotool (icoutils) is needed to make the program's Windows icon; "
                      "or configure with -DZBL_PACKAGING=OFF")
endif()

function(zbl_add_windows_resources target)
  set(out_dir "${PROJECT_BINARY_DIR}/packaging/windows")
  zbl_render_icon_pngs("${out_dir}/icons" zblapi pngs)
  set(ico "${out_dir}/zblapi.ico")
  # The 256 px image stays PNG inside the icon, as Windows expects; the smaller ones become bitmaps.
  list(FILTER pngs EXCLUDE REGEX "/256x256/")
  add_custom_command(OUTPUT "${ico}"
    COMMAND "${ZBL_ICOTOOL}" -c -o "${ico}" ${pngs} "--raw=${out_dir}/icons/256x256/zblapi.png"
    DEPENDS ${pngs} "${out_dir}/icons/256x256/zblapi.png" VERBATIM)
  set(ZBL_ICO_FILE "${ico}")
  set(rc "${out_dir}/zblapi.rc")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/zblapi.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  # The resource compiler's dependency scan does not see the icon it embeds.
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${ico}")
endfunction()
