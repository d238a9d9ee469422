#include "completion_script.h"

namespace tavelin::command_line {
namespace {

// Every spelling of `options`, blank-separated.
std::string Spellings(const Program& program, const std::vector<const CLI::Option*>& options) {
  std::string words;
  for (const CLI::Option* option : options) {
    for (const std::string& spelling : program.SpellingsOf(option)) {
      words += (words.empty() ? "" : " ") + spelling;
    }
  }
  return words;
}

// The spellings of the options that take a value, as a case pattern ("--install|-j"); only
// those whose value is a folder when `folders`, the others when not.
std::string ValuePattern(const Program& program, bool folders) {
  std::vector<const CLI::Option*> options;
  for (const CLI::Option* option : program.App().get_options()) {
    const std::string value = Program::ValueOf(option);
    if (!value.empty() && (value == "DIR") == folders) options.push_back(option);
  }
  std::string pattern = Spellings(program, options);
  for (char& c : pattern) {
    if (c == ' ') c = '|';
  }
  return pattern;
}

// What each operand of `operands` ("SRC DST", "DIR YAR|01") completes to, as the words of a
// bash array: d a folder (a name that begins with DIR), w:A B one of the words a name of
// the form A|B offers, f a file (any other name).
std::string OperandKinds(const std::string& operands) {
  std::string kinds, word;
  const auto add = [&kinds](const std::string& kind) {
    kinds += (kinds.empty() ? "" : " ") + kind;
  };
  for (size_t at = 0; at <= operands.size(); ++at) {
    if (at < operands.size() && operands[at] != ' ') {
      word += operands[at];
      continue;
    }
    if (word.empty()) continue;
    if (word.find('|') != std::string::npos) {
      for (char& c : word) {
        if (c == '|') c = ' ';
      }
      add("'w:" + word + "'");
    } else {
      add(word.starts_with("DIR") ? "d" : "f");
    }
    word.clear();
  }
  return kinds;
}

std::string FunctionName(const Program& program) {
  std::string name = "_" + program.Name();
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

}  // namespace

// Every reply goes into COMPREPLY one line a name (mapfile), never through word splitting,
// so a name with blanks stays one word; `complete -o filenames` then quotes it as it is
// put on the command line, and is turned off for a list of words (a command, an option,
// YAR), which a folder of the same name must not turn into a path. The word being completed is taken as typed with its quoting
// removed (report\ o or 'report o), as compgen wants it.
std::string CompletionScript(const Program& program) {
  std::string commands, cases;
  for (const Command* command : program.Commands()) {
    commands += (commands.empty() ? "" : " ") + command->get_name();
    if (command->get_name() == "help") continue;
    cases += "    " + command->get_name() + ") options=\"" +
             Spellings(program, program.OptionsOf(*command)) + "\" operands=(" +
             OperandKinds(Program::OperandsOf(*command)) + ") ;;\n";
  }
  const std::string folders = ValuePattern(program, true);
  const std::string others = ValuePattern(program, false);
  const std::string values = folders.empty() ? others : others.empty() ? folders : folders + "|" + others;
  const std::string function = FunctionName(program);
  std::string script = "# bash completion for " + program.Name() +
                       ", made from its command table.\n" + function + "() {\n" +
                       "  local typed=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n" +
                       "  local cur= i\n"
                       "  case $typed in\n"
                       "    \\'*) cur=${typed#\\'} ;;\n"
                       "    \\\"*) cur=${typed#\\\"} ;;\n"
                       "    *)\n"
                       "      for ((i = 0; i < ${#typed}; i++)); do\n"
                       "        [[ ${typed:i:1} == \\\\ ]] && i=$((i + 1))\n"
                       "        cur+=${typed:i:1}\n"
                       "      done ;;\n"
                       "  esac\n"
                       "  COMPREPLY=()\n" + "  case $prev in\n";
  if (!folders.empty()) {
    script += "    " + folders + ") mapfile -t COMPREPLY < <(compgen -d -- \"$cur\"); return ;;\n";
  }
  if (!others.empty()) script += "    " + others + ") return ;;\n";
  script += "  esac\n"
            "  # The command, and the place among its operands of the word being completed.\n"
            "  local command= position=0 ended=0\n"
            "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
            "    if ((ended)); then\n"
            "      if [[ -n $command ]]; then position=$((position + 1)); else command=${COMP_WORDS[i]}; fi\n"
            "      continue\n"
            "    fi\n"
            "    case ${COMP_WORDS[i]} in\n"
            "      --) ended=1 ;;\n";
  if (!values.empty()) script += "      " + values + ") ((i++)) ;;\n";
  script += "      -*) ;;\n"
            "      *) if [[ -n $command ]]; then position=$((position + 1)); else command=${COMP_WORDS[i]}; fi ;;\n"
            "    esac\n"
            "  done\n"
            "  local options operands=()\n"
            "  case $command in\n"
            "    '')\n"
            "      if [[ $cur != -* ]] || ((ended)); then\n"
            "        compopt +o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -W \"" + commands + "\" -- \"$cur\"); return\n"
            "      fi\n"
            "      options=\"" + Spellings(program, program.OptionsOf(program.App())) + "\" ;;\n"
            "    help) compopt +o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -W \"" + commands + "\" -- \"$cur\"); return ;;\n" +
            cases +
            "  esac\n"
            "  if [[ $cur == -* ]] && ! ((ended)); then\n"
            "    compopt +o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
            "    return\n"
            "  fi\n"
            "  # Past its last operand a command takes more files only if that one is a file (as an\n"
            "  # operation takes many sources with --out-dir).\n"
            "  local kind=\n"
            "  if ((position < ${#operands[@]})); then\n"
            "    kind=${operands[position]}\n"
            "  elif ((${#operands[@]})) && [[ ${operands[-1]} == f ]]; then\n"
            "    kind=f\n"
            "  fi\n"
            "  case $kind in\n"
            "    d) mapfile -t COMPREPLY < <(compgen -d -- \"$cur\") ;;\n"
            "    f) mapfile -t COMPREPLY < <(compgen -f -- \"$cur\") ;;\n"
            "    w:*) compopt +o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -W \"${kind#w:}\" -- \"$cur\") ;;\n"
            "  esac\n"
            "}\n"
            "complete -o filenames -F " + function + " " + program.Name() + "\n";
  return script;
}

}  // namespace tavelin::command_line
