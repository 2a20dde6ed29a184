// The tool table: each tool is `async (args, session) => data`, throwing a ToolError to fail.

import click from './click.js';
import closeSession from './close_session.js';
import closeTab from './close_tab.js';
import evaluate from './evaluate.js';
import fill from './fill.js';
import findTab from './find_tab.js';
import listTabs from './list_tabs.js';
import navigate from './navigate.js';
import network from './network.js';
import saveAsPdf from './save_as_pdf.js';
import screenshot from './screenshot.js';
import snapshot from './snapshot.js';
import upload from './upload.js';

export const tools = {
  navigate, find_tab: findTab, snapshot, click, fill, evaluate, screenshot, network, upload,
  save_as_pdf: saveAsPdf, list_tabs: listTabs, close_tab: closeTab, close_session: closeSession,
};
