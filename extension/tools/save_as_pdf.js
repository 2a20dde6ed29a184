// save_as_pdf {paper_format, landscape, scale}: the page printed as PDF.

import * as cdp from '../lib/cdp.js';
import { ToolError } from '../lib/errors.js';
import { pageTab } from '../lib/page_tab.js';

// Paper sizes in inches, width by height.
const kPapers = {
  letter: [8.5, 11], legal: [8.5, 14], tabloid: [11, 17], ledger: [17, 11],
  a0: [33.1, 46.8], a1: [23.4, 33.1], a2: [16.54, 23.4], a3: [11.7, 16.54], a4: [8.27, 11.7], a5: [5.83, 8.27], a6: [4.13, 5.83],
};

export default async function saveAsPdf(args, session) {
  const paper = (args.paper_format ?? 'letter').toString().toLowerCase();
  if (!(paper in kPapers)) throw new ToolError(`The paper format "${args.paper_format}" is not known; use one of ${Object.keys(kPapers).join(', ')}.`);
  const scale = args.scale ?? 1;
  if (typeof scale !== 'number' || !(scale >= 0.1 && scale <= 2)) throw new ToolError('scale is a number from 0.1 to 2.');
  const tab = await pageTab(session);
  const [paperWidth, paperHeight] = kPapers[paper];
  const { data } = await cdp.send(tab.id, 'Page.printToPDF', {
    paperWidth, paperHeight, landscape: args.landscape === true, scale, printBackground: true,
  });
  return { base64: data, mimeType: 'application/pdf', pageTitle: tab.title };
}
