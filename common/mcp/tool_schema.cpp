/*
 * Builds the JSON Schema objects that describe tools to a client, from the plain Tool and Argument
 * tables. inputSchema calls argumentSchema once per argument, and listEntry wraps the finished
 * schema with the tool's name and description.
 */
#include "common/mcp/tool_schema.h"

#include <boost/json/array.hpp>

namespace mcp {
namespace {

std::string_view typeName(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "string";
    case ArgType::Boolean:
      return "boolean";
    case ArgType::Number:
      return "number";
    case ArgType::Integer:
      return "integer";
    case ArgType::StringList:
      return "array";
    // Leaves the switch for the empty view, which argumentSchema takes as a sign to write no
    // "type".
    case ArgType::Any:
      break;
  }
  return {};
}

}  // namespace

boost::json::object argumentSchema(const Argument& argument) {
  boost::json::object schema{{"description", argument.description}};
  if (const auto type = typeName(argument.type); !type.empty()) schema["type"] = type;
  if (argument.type == ArgType::StringList) {
    schema["items"] = boost::json::object{{"type", "string"}};
  }
  if (!argument.choices.empty()) {
    boost::json::array choices;
    for (const auto choice : argument.choices) choices.emplace_back(choice);
    schema["enum"] = std::move(choices);
  }
  return schema;
}

boost::json::object inputSchema(const Tool& tool) {
  boost::json::object properties;
  boost::json::array required;
  for (const auto& argument : tool.arguments) {
    // Argument names must be unique within a tool: a second one of the same name would replace the
    // first one's schema here, yet "required" would list the name twice if both are required.
    properties[argument.name] = argumentSchema(argument);
    if (argument.required) required.emplace_back(argument.name);
  }
  boost::json::object schema{{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

boost::json::object listEntry(const Tool& tool, boost::json::object schema) {
  return boost::json::object{
      {"name", tool.name}, {"description", tool.description}, {"inputSchema", std::move(schema)}};
}

}  // namespace mcp
