// A tool server's tools as tools/list describes them: each argument's JSON Schema and the input
// schema of a whole tool.
#pragma once

#include <boost/json/object.hpp>
#include <string_view>
#include <utility>
#include <vector>

namespace mcp {

enum class ArgType { String, Boolean, Number, Integer, StringList, Any };

struct Argument {
  Argument(std::string_view n, ArgType t, bool r, std::string_view d,
           std::vector<std::string_view> c = {})
      : name(n), type(t), required(r), description(d), choices(std::move(c)) {}

  std::string_view name;
  ArgType type;
  bool required;
  std::string_view description;
  std::vector<std::string_view> choices;  // the allowed strings; empty when any string will do
};

struct Tool {
  std::string_view name;
  std::string_view description;
  std::vector<Argument> arguments;
};

// The JSON Schema of one argument; an Any argument has no "type".
boost::json::object argumentSchema(const Argument& argument);

// {"type": "object", "properties", "required"} for the tool's arguments ("required" only when
// some are).
boost::json::object inputSchema(const Tool& tool);

// The tools/list entry of a tool: its name, description and `schema`.
boost::json::object listEntry(const Tool& tool, boost::json::object schema);

}  // namespace mcp
