/*
 * Carries the lease reply both ways through two key tables. The outer table holds the optional
 * list and the inner one the three required keys of an element, so a reply without a list reads
 * well while an incomplete element does not.
 */
#include "core/api/LeaseReply.h"

#include "platform/json/KeyTable.h"

namespace wren {

namespace {
using Reply = ApiClient::LeaseReply;
const auto ticketKeys = json::table(                 //
    json::required("server_id", &Reply::Ticket::serverId),  //
    json::required("ticket", &Reply::Ticket::ticket),       //
    json::required("wake_pub", &Reply::Ticket::wakePub));
const auto leaseKeys = json::table(json::optional("tickets", &Reply::tickets));
}  // namespace

Reply::Ticket Reply::Ticket::read(const json::Value& v) { return ticketKeys.read(v); }
void Reply::Ticket::write(json::Ordered& out) const { ticketKeys.write(*this, out); }
Reply Reply::read(const json::Value& v) { return leaseKeys.read(v); }
void Reply::write(json::Ordered& out) const { leaseKeys.write(*this, out); }

}  // namespace wren
