/*
 * Turns a stream of JSON events into writes on a record through a stack of frames. A value is
 * charged to the cost budget and then handed to the top frame, whose accept function stores it or,
 * for an opening object or array, pushes the frame that receives what follows; the matching end
 * event pops that frame. The root frame stays at the bottom for the whole pass. A false from any
 * step ends the pass and may leave the target partly filled.
 */
#include "support/record_text_reading.hpp"

#include "support/json_event_reader.hpp"

namespace fellgrove::records {

TextReading::TextReading(void* root, bool (*accept_root)(void*, TextValue&, TextReading&), std::size_t max_depth,
                         std::size_t cost_limit)
    : max_depth_(max_depth), cost_(cost_limit) {
  frames_.reserve(16);
  frames_.push_back({.kind = Frame::Kind::Root, .target = root, .accept_root = accept_root});
}

bool TextReading::enter_record(void* record, const RecordFilling& filling) {
  // As deep as the value reader's own limit for records inside records.
  if (frames_.size() > json::kOutsideJsonMaxDepth) return false;
  // The frame keeps the address of the filling, so the table must outlive it.
  frames_.push_back({.kind = Frame::Kind::Record, .target = record, .record = &filling});
  return true;
}

bool TextReading::enter_list(void* list, const ListFilling& filling) {
  // The root frame counts in the size: with a limit of 3, a third container still enters and a
  // fourth does not.
  if (frames_.size() > json::kOutsideJsonMaxDepth) return false;
  frames_.push_back({.kind = Frame::Kind::List, .target = list, .list = &filling});
  return true;
}

bool TextReading::skip_container() {
  // The count starts at 1 for the container just opened: [[1],2] takes it through 1, 2, 1, 0, and
  // at 0 close() pops the frame.
  frames_.push_back({.kind = Frame::Kind::Skip, .skip_depth = 1});
  return true;
}

bool TextReading::value(TextValue& value) {
  // The accept functions may grow the stack: the frame is not used after them.
  Frame& frame = frames_.back();
  switch (frame.kind) {
    case Frame::Kind::Root:
      return frame.accept_root(frame.target, value, *this);
    case Frame::Kind::Record:
      // An unknown key's object or array needs a frame of its own, or its inner keys would be
      // matched against this record.
      if (frame.pending < 0) return !value.opens() || skip_container();
      return frame.record->accept_field(frame.target, frame.pending, value, *this);
    case Frame::Kind::List:
      // The list grows only while its own frame is on top, so element pointers held by deeper
      // frames stay valid.
      return frame.list->accept_element(frame.target, value, *this);
    case Frame::Kind::Skip:
      if (value.opens()) ++frame.skip_depth;
      return true;
  }
  return false;
}

bool TextReading::open(TextValue::Kind kind) {
  if (++depth_ > max_depth_ || !cost_.open(kind == TextValue::Kind::ArrayStart)) return false;
  TextValue opened{.kind = kind};
  return value(opened);
}

bool TextReading::close() {
  --depth_;
  cost_.close();
  Frame& frame = frames_.back();
  switch (frame.kind) {
    case Frame::Kind::Skip:
      if (--frame.skip_depth == 0) frames_.pop_back();
      return true;
    case Frame::Kind::Record: {
      // Must run before the pop, which ends the frame that holds the target and the seen bits.
      const bool finished = frame.record->finish(frame.target, frame.seen);
      frames_.pop_back();
      return finished;
    }
    case Frame::Kind::List:
      frames_.pop_back();
      return true;
    case Frame::Kind::Root:
      break;
  }
  return false;
}

bool TextReading::null() {
  if (!cost_.scalar()) return false;
  TextValue v{.kind = TextValue::Kind::Null};
  return value(v);
}

bool TextReading::boolean(bool flag) {
  if (!cost_.scalar()) return false;
  TextValue v{.kind = TextValue::Kind::Boolean, .flag = flag};
  return value(v);
}

bool TextReading::number_integer(std::int64_t number) {
  if (!cost_.scalar()) return false;
  TextValue v{.kind = TextValue::Kind::Integer, .integer = number};
  return value(v);
}

bool TextReading::number_unsigned(std::uint64_t number) {
  if (!cost_.scalar()) return false;
  TextValue v{.kind = TextValue::Kind::Unsigned, .unsigned_integer = number};
  return value(v);
}

bool TextReading::number_float(double, const std::string&) {
  if (!cost_.scalar()) return false;
  TextValue v{.kind = TextValue::Kind::Float};
  return value(v);
}

bool TextReading::string(std::string& text) {
  // Charged first, because an accept function may move the text out of the buffer.
  if (!cost_.string(text.size())) return false;
  TextValue v{.kind = TextValue::Kind::String, .text = &text};
  return value(v);
}

bool TextReading::start_object(std::size_t) { return open(TextValue::Kind::ObjectStart); }

bool TextReading::start_array(std::size_t) { return open(TextValue::Kind::ArrayStart); }

bool TextReading::end_object() { return close(); }

bool TextReading::end_array() { return close(); }

bool TextReading::key(std::string& name) {
  if (!cost_.key(name.size())) return false;
  Frame& frame = frames_.back();
  if (frame.kind != Frame::Kind::Record) return true;  // inside a skipped value
  frame.pending = frame.record->field_index(name, frame.last_field);
  if (frame.pending < 0) return true;
  // An unknown key leaves this alone, so the guess at the next key goes on from the last known
  // one.
  frame.last_field = frame.pending;
  // One bit per field index, which must stay below 64; index 3 gives 8.
  const std::uint64_t bit = std::uint64_t{1} << frame.pending;
  if (frame.seen & bit) return false;  // given twice: the value reader's last-one-wins rule decides
  frame.seen |= bit;
  return true;
}

bool read_text_directly(std::string_view text, std::size_t max_depth, void* root,
                        bool (*accept_root)(void*, TextValue&, TextReading&)) {
  TextReading reading(root, accept_root, max_depth, json::outside_json_cost_budget(text.size()));
  return json::read_json_events(text, reading);
}

}  // namespace fellgrove::records
