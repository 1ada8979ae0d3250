#pragma once
// Handlers of the vault commands: arguments out of the JSON object, the vault
// operation, its answer back into JSON. Arguments are already checked.
#include "run/command_table.hpp"

namespace quorvane {

CommandResult cmd_get_vault_path(CommandContext& context, const Json& args);
CommandResult cmd_set_vault_path(CommandContext& context, const Json& args);
CommandResult cmd_pick_vault_folder(CommandContext& context, const Json& args);
CommandResult cmd_abs_path(CommandContext& context, const Json& args);
CommandResult cmd_list_tree(CommandContext& context, const Json& args);
// {"stamp": text, "entries": the first part of the listing as lines ("d0 name"), or null when its
// stamp equals `since`, "parts": how many parts there are}.
CommandResult cmd_list_tree_if_changed(CommandContext& context, const Json& args);
// One further part of the listing last answered by list_tree_if_changed, by its stamp.
CommandResult cmd_list_tree_part(CommandContext& context, const Json& args);
CommandResult cmd_list_files(CommandContext& context, const Json& args);
// The text; with "stamp" true, {"text", "stamp"}: the stamp of the file as it was read.
CommandResult cmd_read_file(CommandContext& context, const Json& args);
// {"created", "stamp"}. With "expectStamp", a file whose inode, size or
// modification time differs from it is not written (kind changed-on-disk).
CommandResult cmd_write_file(CommandContext& context, const Json& args);
CommandResult cmd_create_file(CommandContext& context, const Json& args);
// Takes back folders create_file made (its "madeFolders"), those that are empty now.
CommandResult cmd_remove_empty_folders(CommandContext& context, const Json& args);
// Why an AI proposal may not write "path" ("Refused: …"), or null when it may.
CommandResult cmd_proposal_path_refusal(CommandContext& context, const Json& args);
// To the desktop's trash, or with "permanent" removed for good.
CommandResult cmd_delete_path(CommandContext& context, const Json& args);
CommandResult cmd_move_path(CommandContext& context, const Json& args);
// {"path": the destination, "rewritten": [{"path", "previous", "text"}], "recovered": [sentences]}: the
// move and its link rewrite as one operation, recorded outside the vault until done.
CommandResult cmd_move_with_links(CommandContext& context, const Json& args);
// {"notices": [sentences], "preview": {"path", "original" (null: the preview made the file), "proposal"} or
// null}: unfinished work of this vault found, finished or undone, and an AI preview left open.
CommandResult cmd_recover_operations(CommandContext& context, const Json& args);
// Keeps (synced, outside the vault) the record of an AI preview about to be written: "original" left
// out when the preview makes the file.
CommandResult cmd_preview_begin(CommandContext& context, const Json& args);
// The preview was approved or reverted: its record goes.
CommandResult cmd_preview_end(CommandContext& context, const Json& args);
CommandResult cmd_reveal_path(CommandContext& context, const Json& args);
CommandResult cmd_stat_files(CommandContext& context, const Json& args);
// {"hits": [{"path", "snippet", "score"}], "replaced": bool}: every hit that reaches the limit-th
// best score; the caller orders equal scores. "query" is trimmed and in lower case already.
CommandResult cmd_search_notes(CommandContext& context, const Json& args);
// {"tags", "outgoing": [{"label", "path"}], "backlinks"}.
CommandResult cmd_search_snippets(CommandContext& context, const Json& args);
CommandResult cmd_links_for(CommandContext& context, const Json& args);
// [{"path", "previous", "text"}]: the files whose links now point at "to".
CommandResult cmd_rewrite_links(CommandContext& context, const Json& args);
// How far the running rewrite or listing has come: {active, phase, done, total}.
// [{"id", "time" (ms since the epoch), "origin", "size" (bytes)}], newest first.
CommandResult cmd_history_versions(CommandContext& context, const Json& args);
// The text of one version; an unknown id fails as not-found.
CommandResult cmd_history_text(CommandContext& context, const Json& args);
// Keeps a text that leaves the page without a write of ours (what an outside
// change replaced, words discarded by a reload) as a version: {"id"}.
CommandResult cmd_history_record(CommandContext& context, const Json& args);
// [{"path", "time", "version"}], newest first: the notes whose last version is
// a delete and that are not back on disk. The files of one delete share a time.
CommandResult cmd_history_deleted(CommandContext& context, const Json& args);
// {"bytes": stored texts, "fileBytes": the database's files on disk}.
CommandResult cmd_history_size(CommandContext& context, const Json& args);
// Forgets every version of this vault.
CommandResult cmd_history_clear(CommandContext& context, const Json& args);
CommandResult cmd_task_progress(CommandContext& context, const Json& args);

}  // namespace quorvane
