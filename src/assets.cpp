// The fonts are compiled in as resources under :/assets/fonts/ (see CMakeLists.txt).
namespace canteen_assets_anchor {
int anchor = 0;
}
