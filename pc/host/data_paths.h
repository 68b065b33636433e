// Where a program finds its shared data and keeps its own files, whatever the current
// folder: the data lives in ../share/quendal/ beside the executable's bin/ (the build tree
// has the same shape); the program's settings in the user's configuration folder, and what
// it changes of its sample data in a copy in the user's data folder (the XDG base
// directories).
#pragma once
#include <string>
#include <string_view>

namespace pc::host {

// The folder of the running executable, without a trailing separator; empty when unknown.
std::string executable_folder();

// <executable folder>/../share/quendal/<name>, normalised; `name` alone when the executable's
// folder is unknown.
std::string shared_data_path(std::string_view name);
std::string shared_data_path(std::string_view exe_folder, std::string_view name);

// `env` reads a variable (nullptr when unset).
using EnvLookup = const char* (*)(const char*);

// $XDG_CONFIG_HOME/<program>, or $HOME/.config/<program> when XDG_CONFIG_HOME is unset or not
// absolute; empty when neither tells.
std::string user_config_folder(std::string_view program, EnvLookup env);
// $XDG_DATA_HOME/<program>, or $HOME/.local/share/<program>, the same way.
std::string user_data_folder(std::string_view program, EnvLookup env);

// Makes `path` and the folders above it that are missing, each private to this user (0700).
// False, with `error` saying why, when it is not a folder afterwards.
bool make_folders(const std::string& path, std::string& error);

// The folder a program keeps its own files in (its settings, say).
struct ProgramFolder {
    enum class Kind {
        Executable,  // the executable's folder, which holds `marker` already (a portable copy)
        User,        // user_config_folder(program), made when missing
        None,        // neither: the files go to the current folder
    };
    std::string path;  // ends in '/'; empty for None
    Kind kind = Kind::None;
    std::string why;  // for None: why there is no configuration folder
};
ProgramFolder program_folder(std::string_view exe_folder, std::string_view program, std::string_view marker,
                             EnvLookup env);

// A folder of this user's own made from the shared `sample` on first use: when `target` is not
// a folder yet, the sample's folders and regular files are copied (made writable) under a
// temporary name beside it, which is then renamed to `target`, so a copy cut short is never
// taken for a whole one. False, with `error` naming the folder and the reason, when there is
// no such folder afterwards.
bool seed_from_sample(const std::string& sample, const std::string& target, std::string& error);

}  // namespace pc::host
