# The program's icon has one source, the SVG in packaging/linux; every bitmap size is rendered from
# it at build time with rsvg-convert.
set(ZBL_ICON_SVG "${PROJECT_SOURCE_DIR}/packaging/linux/cz.tavrix.zblapi.svg")
# The sizes of the hicolor theme and of a Windows icon alike.
set(ZBL_ICON_SIZES 16 24 32 48 64 128 256)

find_program(ZBL_RSVG_CONVERT rsvg-convert)
if(NOT ZBL_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (librsvg2-bin) is needed to render the icons; "
                      "or configure with -DZBL_PACKAGING=OFF")
endif()

# Renders the SVG at every size into <out_dir>/<n>x<n>/<name>.png; the list of PNGs goes to out_var.
function(zbl_render_icon_pngs out_dir name out_var)
  set(pngs)
  foreach(size IN LISTS ZBL_ICON_SIZES)
    set(png "${out_dir}/${size}x${size}/${name}.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}/${size}x${size}"
      COMMAND "${ZBL_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${ZBL_ICON_SVG}"
      DEPENDS "${ZBL_ICON_SVG}" VERBATIM)
    list(APPEND pngs "${png}")
  endforeach()
  set(${out_var} "${pngs}" PARENT_SCOPE)
endfunction()
