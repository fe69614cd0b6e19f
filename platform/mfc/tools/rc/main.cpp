// qy-rc: the build's resource step. Reads a resource script and writes a C++ source
// holding its resources, and a dependency file naming every file it read.
//
//   qy-rc SCRIPT -o OUT.cpp [-d OUT.d] [-I DIR]... [-D NAME[=VALUE]]...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "emitter.h"
#include "parser.h"
#include "preprocessor.h"

namespace {

int Usage() {
  std::cerr << "usage: qy-rc SCRIPT -o OUT.cpp [-d OUT.d] [-I DIR]... [-D NAME[=VALUE]]...\n";
  return 2;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string Escape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script, output, depfile;
  std::vector<std::string> includes;
  std::vector<std::pair<std::string, std::string>> defines;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-o" || arg == "-d" || arg == "-I" || arg == "-D") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "-o") output = value;
      else if (arg == "-d") depfile = value;
      else if (arg == "-I") includes.push_back(value);
      else {
        const size_t eq = value.find('=');
        defines.emplace_back(value.substr(0, eq), eq == std::string::npos ? "1" : value.substr(eq + 1));
      }
    } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
      script = arg;
    } else {
      return Usage();
    }
  }
  if (script.empty() || output.empty()) return Usage();

  qyrc::Preprocessor preprocessor(includes);
  preprocessor.Define("RC_INVOKED", "1");
  for (const auto& [name, value] : defines) preprocessor.Define(name, value);
  std::vector<qyrc::Token> tokens;
  std::string error;
  if (!preprocessor.Run(script, tokens, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  qyrc::Script parsed;
  std::vector<std::string> files = preprocessor.FilesRead();
  if (!qyrc::ParseScript(tokens, std::filesystem::path(script).parent_path().string(), parsed, files, error)) {
    std::cerr << error << "\n";
    return 1;
  }

  std::ostringstream cpp;
  qyrc::EmitCpp(parsed, std::filesystem::path(script).filename().string(), cpp);
  if (!WriteFile(output, cpp.str())) {
    std::cerr << output << ": error: cannot write the file\n";
    return 1;
  }
  if (!depfile.empty()) {
    std::ostringstream dep;
    dep << Escape(output) << ":";
    for (const std::string& f : files) dep << " \\\n  " << Escape(std::filesystem::absolute(f).string());
    dep << "\n";
    if (!WriteFile(depfile, dep.str())) {
      std::cerr << depfile << ": error: cannot write the file\n";
      return 1;
    }
  }
  return 0;
}
