#pragma once
// One line of a script that a test in another process gives the stand-in program: a JSON object
//
//   {"script": "orlendel-journey-feed", "replies": [REPLY, ...]}
//
// that queues a route's next replies, as PartnerSite::script does. A REPLY is an object of
//   "delayMs"             a pause before the request is answered (0 to 600000; default 0), and
//   at most one answer:
//   "status", "code", "message"   a WordPress error {"code", "message", "data": {"status"}};
//   "status", "html"              a page of markup, sent as text/html;
//   "status", "json"              any JSON value as the body;
//   "afterRoute"          true: the route does its work first and the answer goes back in place
//                         of its reply (default false: the route is never reached).
// A reply without an answer passes the request on to the route after the pause ({} answers as
// usual). A line with anything else is refused with a text naming what is wrong.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "partner_site.hpp"

namespace solvenar::partner_site {

struct ScriptLine {
  std::string route;
  std::vector<ScriptedReply> replies;
};

std::expected<ScriptLine, std::string> parse_script_line(std::string_view line);

}  // namespace solvenar::partner_site
