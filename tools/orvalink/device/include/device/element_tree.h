// ElementNode: the command line's picture of one element of the provider's
// tree, holding the element's interface and, once read, its value (a
// scalar) or its rows (a table). Built from the schema iterator by walking
// every composite's iterator and taking each table's row element from the
// table's iterator; names, OIDs, syntaxes and access come from each
// element's IDSE_ELEMENT_INFO.
//
// A table's columns are the scalars of its row, in row order. Its rows are
// read as a host reads them: the columns' GetValue walks fill the values,
// then the table's iterator moves the shared row cursor over every row of
// every group, the table names the row's instance, and each column reads
// its record of that row. A node owns one reference on its element; the
// whole tree must be released before the provider is. Used on the host's
// apartment thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "contract/dse_interfaces.h"
#include "device/value.h"
#include "platform/com_ptr.h"

namespace orvalink::cli {

// One row of a table as read: its instance ("1.5") and one Value per column.
struct TableRow {
  std::string instance;
  std::vector<Value> cells;
};

struct ElementNode {
  DSE_ELEMENT_TYPE type = DSE_SCALAR;
  INT id = 0;
  std::string name;
  std::string oid;                       // the object's OID as the map file writes it; "" when none
  int32_t syntax = -1;                   // the map file's syntax code; -1 when none
  int32_t access = -1;                   // the map file's access code; -1 when unknown
  platform::ComPtr<IDSE_SCALAR> scalar;  // type DSE_SCALAR
  platform::ComPtr<IDSE_COMPOSITE> composite;    // type DSE_COMPOSITE
  platform::ComPtr<IDSE_COLLECTION> collection;  // type DSE_COLLECTION
  // A composite's children; a table's columns.
  std::vector<ElementNode> children;
  bool rowIsTable = false;  // a table whose row is itself a table: no columns

  // What Read found.
  bool read = false;
  Value value;                                     // a scalar's value
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;  // a scalar's last operation
  // A column read without an answer that holds no value in any row: the
  // device really did not answer for it (unlike a column whose walk met
  // the silence past its last row).
  bool unanswered = false;
  std::vector<TableRow> rows;  // a table's rows, in the order of its groups

  IDSE_ELEMENT* element() const;
};

// Builds the tree below the schema iterator's composite (the provider's top
// element) into *root. False with *error set when the iterator gives no
// composite.
bool BuildElementTree(IDSE_EP_ITERATOR* schema, ElementNode* root, std::string* error);

// The first node bearing id, in tree order (a table's columns included);
// null when none does. *table, when given, receives the table a column node
// belongs to (null otherwise).
ElementNode* FindNode(ElementNode& root, INT id, ElementNode** table = nullptr);

// As FindNode, for an element as the user names it: an id ("705") or a name
// ("sysName", the first node bearing it). Null, with *error saying so, when
// none does.
ElementNode* FindNamedNode(ElementNode& root, const std::string& element, ElementNode** table,
                           std::string* error);

// The number of scalars below node (itself included), columns counted.
size_t CountScalars(const ElementNode& node);

// "timeout", "error", ...: a state as the command line names it.
const char* StateName(DSE_ELEMENT_STATE state);
// True for the states that mean the device gave no answer at all.
bool IsNoAnswer(DSE_ELEMENT_STATE state);

// Reads elements from the device, scalar by scalar, reporting progress, and
// tells a device that stopped answering from one that lost a reply now and
// then.
//
// Each scalar read is one exchange or more (a column's walk is one per
// record). One that ends without an answer, after its retries, and without
// a value is one exchange that got no usable reply, and counts as
// unanswered; one that got a value had replies, even if its last exchange
// went unanswered (a walk that met the silence past its rows, or was cut
// short).
class TreeReader {
 public:
  // done, total: scalars read so far, and to read.
  using Progress = std::function<void(size_t done, size_t total)>;

  TreeReader(size_t total, Progress progress) : total_(total), progress_(std::move(progress)) {}

  // Exchanges in a row without a usable reply, after retries, after which a
  // device that did answer counts as gone: reading on would only wait out
  // every timeout.
  static constexpr size_t kMaxUnansweredInARow = 8;
  // Exchanges without a reply after which a device that has not answered
  // yet counts as silent: two, so that one lost reply does not end a read
  // and a dead device costs two waits, not eight.
  static constexpr size_t kMaxUnansweredAtFirst = 2;

  // Reads node and everything below it in the fewest requests: a table with
  // one GetValue (the provider walks its columns in lockstep), a group of
  // scalars with one (the provider asks for them together), any other group
  // child by child, its own scalars first. False once kMaxUnansweredAtFirst
  // exchanges (the probe's among them) find a device that never answered
  // silent (no answer, or an address that cannot be used), or
  // kMaxUnansweredInARow exchanges in a row get no usable reply from one that
  // did: a device that does not answer is reported, not printed as blanks.
  // What was read before keeps its values; nodes not reached stay unread.
  bool Read(ElementNode* node);

  // A scalar (of the same tree, outside tables) to read alone first when
  // the device has not answered yet and the first read would not be of one
  // scalar: a device that does not answer then costs one exchange, not one
  // for a group and one for each of its scalars. Null: none. Not counted
  // among the scalars read. Not owned; it must outlive the reader.
  void SetProbe(ElementNode* probe) { probe_ = probe; }

  // The state of the last read that got no answer (the one that stopped
  // Read, when one did).
  DSE_ELEMENT_STATE failure() const { return failure_; }
  // Whether the device has answered: when not, and a read got no answer,
  // the device is silent, however few reads there were.
  bool answered() const { return answered_; }
  // Scalars read that got no answer: no value, and no reply to their last
  // exchange.
  size_t unanswered() const { return unanswered_; }
  // Scalars read so far.
  size_t done() const { return done_; }
  // The first scalar (the probe, or the first read) left unanswered while
  // the device had not answered yet; null when there was none.
  ElementNode* silent() const { return silent_; }
  // What the exchanges of every read so far saw on the wire (the probe's
  // too), summed; an element that keeps no counts adds nothing. Tells a
  // device that answered only with replies that could not be used from a
  // silent one.
  const DSE_ELEMENT_EXCHANGE& exchanges() const { return exchanges_; }

 private:
  // Counts one scalar read that ended in state; gotValue: it holds a value
  // from the device. False when the device counts as gone.
  bool Count(DSE_ELEMENT_STATE state, bool gotValue);
  // Reads the probe, once, before node when it is due. False when it got no
  // answer.
  bool Probe(const ElementNode& node);
  bool ReadScalar(ElementNode* node);
  bool ReadTable(ElementNode* node);
  bool ReadGroup(ElementNode* node);
  // Adds the counts of element's latest operation to exchanges_.
  void Tally(IUnknown* element);

  size_t total_;
  Progress progress_;
  size_t done_ = 0;
  bool answered_ = false;
  size_t unanswered_ = 0;
  size_t unansweredInARow_ = 0;
  DSE_ELEMENT_STATE failure_ = DSE_ELEMENT_NO_ERROR;
  ElementNode* probe_ = nullptr;
  bool probed_ = false;
  ElementNode* silent_ = nullptr;
  DSE_ELEMENT_EXCHANGE exchanges_{};
};

// The first scalar of the tree below node that lies outside tables, or null:
// a probe for TreeReader::SetProbe.
ElementNode* FirstScalar(ElementNode& node);

// Reads the rows of a table whose columns hold their values: Reset, then
// Next until the end, each group of rows announced by the table itself,
// each row with the instance the table names; and marks the columns that
// really got no answer.
void ReadRows(ElementNode* table);

// Whether a column of the table (an index into its children) holds a value
// in any row, as its last read left it.
bool ColumnHasValue(const ElementNode& table, size_t column);

// Places a table's row cursor on the row of instance (as ReadRows read it),
// so that its columns address that row's records. False when the table
// holds no such row.
bool SeekInstance(ElementNode* table, const std::string& instance);

}  // namespace orvalink::cli
