#include "arguments.h"

namespace tavelin::cli {

void Arguments::Set(Option option, std::string value) {
  given_ |= Bit(option);
  values_[static_cast<size_t>(option)] = std::move(value);
}

bool Arguments::Parse(const std::vector<std::string>& argv, std::string* problem) {
  bool optionsEnded = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      if (command_.empty()) {
        command_ = word;
      } else {
        operands_.push_back(word);
      }
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionEntry* option = FindOption(name);
    // A one-letter option with its value joined to it: "-j4", but never "-j-".
    const OptionEntry* joined = word.size() > 2 && word[1] != '-' && word[2] != '-'
                                    ? FindOption(word.substr(0, 2))
                                    : nullptr;
    if (option != nullptr && option->value != nullptr) {
      if (Has(option->option)) {
        *problem = name + " is given twice";
        return false;
      }
      if (equals != std::string::npos) {
        Set(option->option, word.substr(equals + 1));
      } else if (i + 1 < argv.size()) {
        Set(option->option, argv[++i]);
      } else {
        *problem = name + " needs a value";
        return false;
      }
    } else if (joined != nullptr && joined->value != nullptr) {
      if (Has(joined->option)) {
        *problem = std::string(joined->name) + " is given twice";
        return false;
      }
      Set(joined->option, word.substr(2));
    } else if (option != nullptr && equals == std::string::npos) {
      Set(option->option, {});  // a switch may be given more than once
    } else {
      *problem = "unknown option " + word;
      return false;
    }
  }
  return true;
}

}  // namespace tavelin::cli
