// Where a program finds its shared data and keeps its writable files, whatever the current
// folder: the data lives in ../share/quendal/ beside the executable's bin/ (the build tree
// has the same shape), and writable files go to the executable's folder, or to the user's
// configuration folder when that one cannot be written.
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

// $XDG_CONFIG_HOME/<program>, or $HOME/.config/<program> when XDG_CONFIG_HOME is unset or not
// absolute; empty when neither tells. `env` reads a variable (nullptr when unset).
using EnvLookup = const char* (*)(const char*);
std::string user_config_folder(std::string_view program, EnvLookup env);

// The folder a program may write its own files to: `exe_folder` when this user can write
// there, else user_config_folder(program) (created, with its parents, if missing).
struct WritableFolder {
    std::string path;     // ends in '/'; empty when no folder could be had
    bool fallback = false;   // true when it is the user's configuration folder
};
WritableFolder program_folder(std::string_view exe_folder, std::string_view program, EnvLookup env);

}  // namespace pc::host
