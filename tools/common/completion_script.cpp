/*
 * Builds a bash completion script as one string, from the command and option rows of a program's
 * table. CompletionScript first gathers the command names, one case branch per command and the
 * patterns of value-taking options, then sets them into a fixed shell function. That function
 * looks at the word before the cursor, next finds the command among the earlier words, and last
 * picks the words to offer.
 */
#include "completion_script.h"

namespace tavelin::command_line {
namespace {

// Every spelling of the options in `options`, blank-separated.
std::string Spellings(const ProgramTable& table, OptionSet options) {
  std::string words;
  // Follows table order, each name directly before its alias. The result is empty when the mask
  // selects nothing, which callers must test before using it as a case pattern.
  for (const OptionEntry& option : table.options) {
    if ((options & Bit(option.id)) == 0) continue;
    words += (words.empty() ? "" : " ") + std::string(option.name);
    if (option.alias != nullptr) words += " " + std::string(option.alias);
  }
  return words;
}

// The spellings of the options that take a value, as a case pattern ("--install|-j"); only
// those whose value is a folder when `folders`, the others when not.
std::string ValuePattern(const ProgramTable& table, bool folders) {
  OptionSet options = 0;
  for (const OptionEntry& option : table.options) {
    // The null test comes first because a std::string can't be built from null. With `folders`
    // false, a value such as "N" passes, since false == false.
    if (option.value != nullptr && (std::string(option.value) == "DIR") == folders) {
      options |= Bit(option.id);
    }
  }
  std::string pattern = Spellings(table, options);
  // Turning blanks into bars works only while no spelling contains a blank itself.
  for (char& c : pattern) {
    if (c == ' ') c = '|';
  }
  return pattern;
}

// A table name "a-b" gives "_a_b". The definition and the closing `complete` line must both use
// this one result.
std::string FunctionName(const ProgramTable& table) {
  std::string name = "_" + std::string(table.name);
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

}  // namespace

std::string CompletionScript(const ProgramTable& table) {
  std::string commands, cases;
  for (const CommandEntry& command : table.commands) {
    commands += (commands.empty() ? "" : " ") + std::string(command.name);
    // The script text below has its own help branch, which offers command names instead of
    // options.
    if (std::string(command.name) == "help") continue;
    cases += "    " + std::string(command.name) + ") options=\"" +
             Spellings(table, command.options) + "\" ;;\n";
  }
  const std::string folders = ValuePattern(table, true);
  const std::string others = ValuePattern(table, false);
  // Joined with a bar only when both halves exist, since a stray bar or an empty pattern would be
  // a syntax error in bash.
  const std::string values = folders.empty() ? others : others.empty() ? folders : folders + "|" + others;
  const std::string function = FunctionName(table);
  std::string script = "# bash completion for " + std::string(table.name) +
                       ", made from its command table.\n" + function + "() {\n" +
                       "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n" +
                       "  COMPREPLY=()\n" + "  case $prev in\n";
  if (!folders.empty()) script += "    " + folders + ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  if (!others.empty()) script += "    " + others + ") return ;;\n";
  script += "  esac\n"
            "  local command= i\n"
            "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
            "    case ${COMP_WORDS[i]} in\n";
  // Must stand before the `-*` branch, which would match these options first and leave their value
  // to be taken for the command. For `--install /tmp list -`, i goes from 1 to 2 here, the loop
  // moves it to 3, and command becomes list.
  if (!values.empty()) script += "      " + values + ") ((i++)) ;;\n";
  script += "      -*) ;;\n"
            "      *) command=${COMP_WORDS[i]}; break ;;\n"
            "    esac\n"
            "  done\n"
            "  local options\n"
            "  case $command in\n"
            "    '')\n"
            "      if [[ $cur != -* ]]; then\n"
            "        COMPREPLY=($(compgen -W \"" + commands + "\" -- \"$cur\")); return\n"
            "      fi\n"
            "      options=\"" + Spellings(table, table.program.options) + "\" ;;\n"
            "    help) COMPREPLY=($(compgen -W \"" + commands + "\" -- \"$cur\")); return ;;\n" +
            cases +
            "  esac\n"
            "  if [[ $cur == -* ]]; then\n"
            "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
            "  else\n"
            "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
            "  fi\n"
            "}\n"
            "complete -o filenames -F " + function + " " + std::string(table.name) + "\n";
  return script;
}

}  // namespace tavelin::command_line
