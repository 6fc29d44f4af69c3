// What the command-line tests share: the program run with arguments, an
// argument list extended, a written file's bytes, and the keys of a JSON
// object in their order.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/process_run.h"

using Json = nlohmann::ordered_json;

inline ProcessRun zobran(const std::vector<std::string>& arguments, const std::string& input = "")
{
    ProcessSetup setup;
    setup.arguments = arguments;
    setup.input = input;
    return run_process(ZOBRAN_PROGRAM, setup);
}

inline std::vector<std::string> with(std::vector<std::string> base,
                                     const std::vector<std::string>& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::vector<std::string> keys_of(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}
