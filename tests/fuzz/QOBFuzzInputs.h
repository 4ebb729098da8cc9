// The inputs of a fuzz target as test cases of the ordinary test suite:
// the files of its folders, their text, and a test name for each.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

/// Every file below `iFolders` but their README.md, sorted.
inline std::vector<std::string> QOBFuzzInputs(std::initializer_list<const char*> iFolders) {
  std::vector<std::string> inputs;
  for (const char* folder : iFolders)
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path().string());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

/// The bytes of the file at `iPath`.
inline std::string QOBFuzzInputText(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A test name for the input at `iPath`: its folder and its stem, with `_`
/// for what a test name cannot hold ("corpus/deep-chain.json" ->
/// "corpus_deep_chain").
inline std::string QOBFuzzInputName(const std::string& iPath) {
  const std::filesystem::path path(iPath);
  std::string name = path.parent_path().filename().string() + "_" + path.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
