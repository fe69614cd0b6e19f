// qy-rc: the build's resource step. Has the C compiler preprocess a resource script,
// reads its statements and writes a C++ source holding its resources, and a dependency
// file naming every file the script read: headers and the files it names.
//
//   qy-rc SCRIPT -o OUT.cpp [-d OUT.d] [-I DIR]... [-D NAME[=VALUE]]...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "emitter.h"
#include "lexer.h"
#include "parser.h"
#include "preprocess.h"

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
  std::string output, depfile;
  qyrc::PreprocessRequest request;
  request.compiler = QY_RC_C_COMPILER;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-o" || arg == "-d" || arg == "-I" || arg == "-D") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "-o") output = value;
      else if (arg == "-d") depfile = value;
      else if (arg == "-I") request.includeDirs.push_back(value);
      else request.defines.push_back(value);
    } else if (!arg.empty() && arg[0] != '-' && request.script.empty()) {
      request.script = arg;
    } else {
      return Usage();
    }
  }
  if (request.script.empty() || output.empty()) return Usage();
  const std::filesystem::path script(request.script);

  std::string preprocessed, error;
  if (!qyrc::Preprocess(request, preprocessed, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::vector<qyrc::Token> tokens;
  std::vector<std::string> files;
  qyrc::Script parsed;
  if (!qyrc::LexPreprocessed(preprocessed, tokens, files, error) ||
      !qyrc::ParseScript(tokens, script.parent_path().string(), parsed, files, error)) {
    std::cerr << error << "\n";
    return 1;
  }

  std::ostringstream cpp;
  qyrc::EmitCpp(parsed, script.filename().string(), cpp);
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
