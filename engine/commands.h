#pragma once

#include <string>

#include "engine/command_env.h"

namespace nimbrel {

// File, Sort File.
void mnuSort_Click(CommandEnv& env);
void SortFile(CommandEnv& env, const std::string& InFile,
              const std::string& OutFile);

// File, Find in File.
void mnuFind_Click(CommandEnv& env);
void FindInFile(CommandEnv& env, const std::string& InFile,
                const std::string& OutFile);

// File, Random Tagline.
void mnuRandom_Click(CommandEnv& env);
std::string RandomTagline(CommandEnv& env, const std::string& InFile);

}  // namespace nimbrel
