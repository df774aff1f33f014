# The libraries of the MinGW cross build, from the Windows prefix that the toolchain file points
# at: fmt and nlohmann come as bare headers, utf8proc without a usable pkg-config file (its .pc
# names the folder the prefix was built in). The targets carry the names the Linux build gets
# from its packages, so the rest of the tree does not tell the two apart.
find_path(ZBL_NLOHMANN_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${ZBL_NLOHMANN_INCLUDE_DIR}")

find_path(ZBL_FMT_INCLUDE_DIR fmt/format.h REQUIRED)
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE "${ZBL_FMT_INCLUDE_DIR}")
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

find_path(ZBL_UTF8PROC_INCLUDE_DIR utf8proc.h REQUIRED)
find_library(ZBL_UTF8PROC_LIBRARY NAMES utf8proc REQUIRED)
add_library(PkgConfig::UTF8PROC INTERFACE IMPORTED)
target_include_directories(PkgConfig::UTF8PROC SYSTEM INTERFACE "${ZBL_UTF8PROC_INCLUDE_DIR}")
target_link_libraries(PkgConfig::UTF8PROC INTERFACE "${ZBL_UTF8PROC_LIBRARY}")

