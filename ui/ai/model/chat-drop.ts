// Window events between the vault sidebar's pointer drag and the chat: a file
// held over the chat's drop zone, and a file let go there to be tagged.
export const AI_DROP_HOVER_EVENT = 'quorvane:ai-drop-hover';
export const AI_TAG_FILE_EVENT = 'quorvane:ai-tag-file';
