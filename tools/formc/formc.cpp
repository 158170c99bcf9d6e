// formc: compiles a readable form definition, and the pictures it names,
// into the binary streamed form.
//
//   formc <in.dfm> <out.bin> [--depfile <out.d>]
//
// Picture paths are taken relative to the definition's folder. The depfile
// lists the definition and every picture it read, so the build recompiles
// the form when a picture changes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "formtext.h"
#include "streaming.h"
#include "sysutils.h"

namespace fs = std::filesystem;

namespace {

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWholeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out.flush());
}

// Definitions written on Windows may use backslashes in picture paths.
fs::path ResolvePicture(const fs::path& formDir, std::string name) {
    for (char& ch : name)
        if (ch == '\\') ch = '/';
    const fs::path path(name);
    return path.is_absolute() ? path : formDir / path;
}

// Make-style escaping of a path in a depfile.
std::string DepfilePath(const fs::path& path) {
    std::string out;
    for (char ch : fs::absolute(path).lexically_normal().string()) {
        if (ch == ' ' || ch == '#' || ch == '\\') out += '\\';
        if (ch == '$') out += '$';
        out += ch;
    }
    return out;
}

std::string Depfile(const fs::path& output, const fs::path& input, const std::vector<fs::path>& read) {
    std::string text = DepfilePath(output) + ": " + DepfilePath(input);
    for (const auto& path : read) text += " \\\n  " + DepfilePath(path);
    return text + "\n";
}

struct TArguments {
    fs::path input, output, depfile;
};

bool ParseArguments(int argc, char** argv, TArguments& args) {
    if (argc == 5 && std::string(argv[3]) == "--depfile") args.depfile = argv[4];
    else if (argc != 3) return false;
    args.input = argv[1];
    args.output = argv[2];
    return true;
}

int Compile(const TArguments& args) {
    std::vector<uint8_t> text;
    if (!ReadWholeFile(args.input, text)) {
        std::cerr << args.input.string() << ": cannot read the file\n";
        return 1;
    }
    const fs::path formDir = args.input.parent_path();
    std::vector<fs::path> read;
    auto loadFile = [&](const std::string& name) {
        const fs::path path = ResolvePicture(formDir, name);
        std::vector<uint8_t> bytes;
        if (!fs::is_regular_file(path) || !ReadWholeFile(path, bytes))
            throw vcl::EReadError("cannot read " + path.string());
        read.push_back(path);
        return bytes;
    };
    const vcl::TFormObject tree = vcl::ParseFormText(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), loadFile);
    const std::vector<uint8_t> binary = vcl::WriteFormBinary(tree);
    if (!WriteWholeFile(args.output, std::string(binary.begin(), binary.end()))) {
        std::cerr << args.output.string() << ": cannot write the file\n";
        return 1;
    }
    if (!args.depfile.empty() && !WriteWholeFile(args.depfile, Depfile(args.output, args.input, read))) {
        std::cerr << args.depfile.string() << ": cannot write the file\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TArguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::cerr << "usage: formc <in.dfm> <out.bin> [--depfile <out.d>]\n";
        return 2;
    }
    try {
        return Compile(args);
    } catch (const vcl::Exception& e) {
        std::cerr << args.input.string() << ": " << e.Message << "\n";
    } catch (const std::exception& e) {
        std::cerr << args.input.string() << ": " << e.what() << "\n";
    }
    std::error_code ignored;
    fs::remove(args.output, ignored);  // no stale output that looks current
    return 1;
}
