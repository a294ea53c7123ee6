// Placeholder until the asset generator lands.
#include <fstream>
int main(int, char** argv) {
  std::ofstream out(argv[2]);
  out << "#include \"assets/asset_table.h\"\nnamespace mivodesk_lib {\nconst AssetTable& "
         "embedded_asset_table() { static const AssetTable t{}; return t; }\n}\n";
  return 0;
}
